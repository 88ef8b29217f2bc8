// SPDX-License-Identifier: MIT
// Compiles docs/ardune.ksy to JavaScript with the Kaitai Struct compiler,
// parses every telemetry frame of the given captures with it and compares
// the values its `:field` paths give with ardune-decode's JSON Lines.
//
//   node kaitai_compare.js ardune.ksy CAPTURE JSONL [CAPTURE JSONL]...
//
// JSONL is `ardune-decode --all --format jsonl CAPTURE`: one line per
// telemetry frame, in frame order.
'use strict';

const fs = require('fs');
const path = require('path');
const Module = require('module');
const yaml = require('js-yaml');
const compiler = require('kaitai-struct-compiler');
const KaitaiStream = require('kaitai-struct/KaitaiStream');

const FEND = 0xc0, FESC = 0xdb, TFEND = 0xdc, TFESC = 0xdd;
const TIMESTAMP_COMMAND = 9;
const TELEMETRY_LENGTH = 263;
const RELATIVE_TOLERANCE = 1e-12;

// The frames of a KISS capture as the viewer's reader cuts them: pieces
// between frame ends, the last piece (without a closing frame end) never a
// frame, empty pieces skipped, then un-escaped.
function kissFrames(bytes) {
  const frames = [];
  let start = 0;
  for (let i = 0; i < bytes.length; ++i) {
    if (bytes[i] !== FEND) continue;
    if (i > start) frames.push(unescape(bytes.subarray(start, i)));
    start = i + 1;
  }
  return frames;
}

function unescape(piece) {
  const out = [];
  for (let i = 0; i < piece.length; ++i) {
    if (piece[i] === FESC && piece[i + 1] === TFEND) {
      out.push(FEND);
      ++i;
    } else if (piece[i] === FESC && piece[i + 1] === TFESC) {
      out.push(FESC);
      ++i;
    } else {
      out.push(piece[i]);
    }
  }
  return Uint8Array.from(out);
}

// Kaitai's JavaScript names: lower camel case of the snake_case ids.
function camel(id) {
  return id.replace(/_([a-z0-9])/g, (_, c) => c.toUpperCase());
}

function evaluate(object, dottedPath) {
  return dottedPath.split('.').reduce((o, id) => (o == null ? undefined : o[camel(id)]), object);
}

// The `:field name: path` lines of the description's doc block.
function fieldPaths(ksy) {
  const paths = new Map();
  for (const line of ksy.doc.split('\n')) {
    const m = /^:field ([a-z0-9_]+): ([a-z0-9_.]+)$/.exec(line.trim());
    if (m) paths.set(m[1], m[2]);
  }
  return paths;
}

async function compileDescription(ksyPath) {
  const ksy = yaml.load(fs.readFileSync(ksyPath, 'utf8'));
  const files = await compiler.compile('javascript', ksy, null, false);
  const name = Object.keys(files).find((f) => f.endsWith('.js'));
  // Loaded as a module of this folder, so that it finds the runtime here.
  const m = new Module(path.join(__dirname, name), module);
  m.filename = path.join(__dirname, name);
  m.paths = module.paths;
  m._compile(files[name], m.filename);
  const className = Object.keys(m.exports)[0];
  return { ksy, Parser: m.exports[className] };
}

function sameNumber(expected, actual) {
  if (typeof actual !== 'number') return false;
  if (Number.isInteger(expected) && Number.isInteger(actual)) return expected === actual;
  return Math.abs(expected - actual) <= RELATIVE_TOLERANCE * Math.max(Math.abs(expected), Math.abs(actual));
}

function compareCapture(Parser, paths, capturePath, jsonlPath, problems) {
  const frames = kissFrames(fs.readFileSync(capturePath)).filter(
    (f) => f.length === TELEMETRY_LENGTH && f[0] !== TIMESTAMP_COMMAND);
  const lines = fs.readFileSync(jsonlPath, 'utf8').split('\n').filter((l) => l !== '');
  if (frames.length !== lines.length || frames.length === 0)
    problems.push(`${capturePath}: ${frames.length} telemetry frames, ${lines.length} JSON lines`);
  let values = 0;
  frames.forEach((frame, index) => {
    const parsed = new Parser(new KaitaiStream(frame));
    const record = JSON.parse(lines[index]);
    const where = `${path.basename(capturePath)} record ${record.record}`;
    if (index === 0) {
      for (const [name, fieldPath] of paths) {
        if (evaluate(parsed, fieldPath) === undefined) problems.push(`${where}: :field ${name} names nothing`);
      }
    }
    const channels = Object.keys(record).slice(7); // after record, times, source, heard, receptions
    if (channels.length !== 100) problems.push(`${where}: ${channels.length} channels`);
    for (const name of channels) {
      if (!paths.has(name)) {
        problems.push(`${where}: no :field ${name} in the description`);
        continue;
      }
      const actual = evaluate(parsed, paths.get(name));
      if (!sameNumber(record[name], actual))
        problems.push(`${where}: ${name} is ${record[name]} in ardune-decode, ${actual} in the description`);
      ++values;
    }
    record.heard.forEach((station, i) => {
      if (evaluate(parsed, paths.get(`heard_${i}_number`)) !== station.number)
        problems.push(`${where}: heard_${i}_number differs`);
      // The runtime decodes ISO 8859-1 as windows-1252, which differs in 80-9F.
      const callBytes = frame.subarray(187 + 11 * i, 193 + 11 * i);
      if (!callBytes.some((b) => b >= 0x80 && b < 0xa0) &&
          evaluate(parsed, paths.get(`heard_${i}_call`)) !== station.call)
        problems.push(`${where}: heard_${i}_call differs`);
    });
    // The rotation equals the viewer's halving for even address bytes.
    if (frame.subarray(8, 14).every((b) => b % 2 === 0) &&
        evaluate(parsed, paths.get('src_callsign')).replace(/ +$/, '') !== record.source)
      problems.push(`${where}: src_callsign differs`);
  });
  return { frames: frames.length, values };
}

async function main() {
  const [ksyPath, ...pairs] = process.argv.slice(2);
  if (!ksyPath || pairs.length === 0 || pairs.length % 2 !== 0) {
    console.error('usage: node kaitai_compare.js ardune.ksy CAPTURE JSONL [CAPTURE JSONL]...');
    process.exit(2);
  }
  const { ksy, Parser } = await compileDescription(ksyPath);
  const paths = fieldPaths(ksy);
  const problems = [];
  let frames = 0, values = 0;
  for (let i = 0; i < pairs.length; i += 2) {
    const counted = compareCapture(Parser, paths, pairs[i], pairs[i + 1], problems);
    frames += counted.frames;
    values += counted.values;
  }
  for (const p of problems.slice(0, 50)) console.error(p);
  console.log(`kaitai: ${frames} telemetry frames, ${values} channel values compared, ${problems.length} differences`);
  process.exit(problems.length === 0 ? 0 : 1);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
