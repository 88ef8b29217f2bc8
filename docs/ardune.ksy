---
meta:
  id: ardune
  title: Ardune CubeSat housekeeping telemetry frame
  endian: be
  license: MIT
doc: |
  :field kiss_command: kiss_command
  :field dest_callsign: ax25_frame.ax25_header.dest_callsign_raw.callsign_ror.callsign
  :field dest_ssid: ax25_frame.ax25_header.dest_ssid_raw.ssid
  :field src_callsign: ax25_frame.ax25_header.src_callsign_raw.callsign_ror.callsign
  :field src_ssid: ax25_frame.ax25_header.src_ssid_raw.ssid
  :field ctl: ax25_frame.ax25_header.ctl
  :field pid: ax25_frame.ax25_header.pid
  :field ip_src_1: ax25_frame.ax25_info.ipv4_header.src_ip.octet_1
  :field ip_src_2: ax25_frame.ax25_info.ipv4_header.src_ip.octet_2
  :field ip_src_3: ax25_frame.ax25_info.ipv4_header.src_ip.octet_3
  :field ip_src_4: ax25_frame.ax25_info.ipv4_header.src_ip.octet_4
  :field ip_dst_1: ax25_frame.ax25_info.ipv4_header.dst_ip.octet_1
  :field ip_dst_2: ax25_frame.ax25_info.ipv4_header.dst_ip.octet_2
  :field ip_dst_3: ax25_frame.ax25_info.ipv4_header.dst_ip.octet_3
  :field ip_dst_4: ax25_frame.ax25_info.ipv4_header.dst_ip.octet_4
  :field udp_src_port: ax25_frame.ax25_info.udp_header.src_port
  :field udp_dst_port: ax25_frame.ax25_info.udp_header.dst_port
  :field cpu_current: ax25_frame.ax25_info.telemetry.cpu_current
  :field cpu_voltage: ax25_frame.ax25_info.telemetry.cpu_voltage
  :field cpu_power: ax25_frame.ax25_info.telemetry.cpu_power
  :field payload_3v3_temp: ax25_frame.ax25_info.telemetry.payload_3v3_temp
  :field payload_3v3_volt: ax25_frame.ax25_info.telemetry.payload_3v3_volt
  :field payload_3v3_curr: ax25_frame.ax25_info.telemetry.payload_3v3_curr
  :field payload_3v3_power: ax25_frame.ax25_info.telemetry.payload_3v3_power
  :field payload_5v0_volt: ax25_frame.ax25_info.telemetry.payload_5v0_volt
  :field payload_5v0_curr: ax25_frame.ax25_info.telemetry.payload_5v0_curr
  :field payload_5v0_power: ax25_frame.ax25_info.telemetry.payload_5v0_power
  :field daughter_a_temp: ax25_frame.ax25_info.telemetry.daughter_a_temp
  :field rf_amp_voltage: ax25_frame.ax25_info.telemetry.rf_amp_voltage
  :field rf_amp_current: ax25_frame.ax25_info.telemetry.rf_amp_current
  :field rf_amp_power: ax25_frame.ax25_info.telemetry.rf_amp_power
  :field rf_amp_temp: ax25_frame.ax25_info.telemetry.rf_amp_temp
  :field bus_3v3_voltage: ax25_frame.ax25_info.telemetry.bus_3v3_voltage
  :field bus_3v3_current: ax25_frame.ax25_info.telemetry.bus_3v3_current
  :field bus_3v3_power: ax25_frame.ax25_info.telemetry.bus_3v3_power
  :field daughter_b_temp: ax25_frame.ax25_info.telemetry.daughter_b_temp
  :field daughter_b_voltage: ax25_frame.ax25_info.telemetry.daughter_b_voltage
  :field daughter_b_current: ax25_frame.ax25_info.telemetry.daughter_b_current
  :field daughter_b_power: ax25_frame.ax25_info.telemetry.daughter_b_power
  :field panel_3v3_voltage: ax25_frame.ax25_info.telemetry.panel_3v3_voltage
  :field panel_3v3_current: ax25_frame.ax25_info.telemetry.panel_3v3_current
  :field panel_3v3_power: ax25_frame.ax25_info.telemetry.panel_3v3_power
  :field panel_5v0_voltage: ax25_frame.ax25_info.telemetry.panel_5v0_voltage
  :field panel_5v0_current: ax25_frame.ax25_info.telemetry.panel_5v0_current
  :field panel_5v0_power: ax25_frame.ax25_info.telemetry.panel_5v0_power
  :field neg_x_temp: ax25_frame.ax25_info.telemetry.neg_x_temp
  :field neg_x_sol_c1_voltage: ax25_frame.ax25_info.telemetry.neg_x_sol_c1_voltage
  :field neg_x_sol_c1_current: ax25_frame.ax25_info.telemetry.neg_x_sol_c1_current
  :field neg_x_sol_c1_power: ax25_frame.ax25_info.telemetry.neg_x_sol_c1_power
  :field pos_x_temp: ax25_frame.ax25_info.telemetry.pos_x_temp
  :field pos_x_sol_c1_voltage: ax25_frame.ax25_info.telemetry.pos_x_sol_c1_voltage
  :field pos_x_sol_c1_current: ax25_frame.ax25_info.telemetry.pos_x_sol_c1_current
  :field pos_x_sol_c1_power: ax25_frame.ax25_info.telemetry.pos_x_sol_c1_power
  :field neg_y_temp: ax25_frame.ax25_info.telemetry.neg_y_temp
  :field neg_y_sol_c1_voltage: ax25_frame.ax25_info.telemetry.neg_y_sol_c1_voltage
  :field neg_y_sol_c1_current: ax25_frame.ax25_info.telemetry.neg_y_sol_c1_current
  :field neg_y_sol_c1_power: ax25_frame.ax25_info.telemetry.neg_y_sol_c1_power
  :field pos_y_temp: ax25_frame.ax25_info.telemetry.pos_y_temp
  :field pos_y_sol_c1_voltage: ax25_frame.ax25_info.telemetry.pos_y_sol_c1_voltage
  :field pos_y_sol_c1_current: ax25_frame.ax25_info.telemetry.pos_y_sol_c1_current
  :field pos_y_sol_c1_power: ax25_frame.ax25_info.telemetry.pos_y_sol_c1_power
  :field neg_z_temp: ax25_frame.ax25_info.telemetry.neg_z_temp
  :field fuel_gauge_1_volt: ax25_frame.ax25_info.telemetry.fuel_gauge_1_volt
  :field fuel_gauge_1_curr: ax25_frame.ax25_info.telemetry.fuel_gauge_1_curr
  :field fuel_gauge_1_power: ax25_frame.ax25_info.telemetry.fuel_gauge_1_power
  :field fuel_gauge_1_curracc: ax25_frame.ax25_info.telemetry.fuel_gauge_1_curracc
  :field fuel_gauge_2_volt: ax25_frame.ax25_info.telemetry.fuel_gauge_2_volt
  :field fuel_gauge_2_curr: ax25_frame.ax25_info.telemetry.fuel_gauge_2_curr
  :field fuel_gauge_2_power: ax25_frame.ax25_info.telemetry.fuel_gauge_2_power
  :field fuel_gauge_2_curracc: ax25_frame.ax25_info.telemetry.fuel_gauge_2_curracc
  :field fuel_gauge_power: ax25_frame.ax25_info.telemetry.fuel_gauge_power
  :field long_duration_counter: ax25_frame.ax25_info.telemetry.long_duration_counter
  :field user_cpu_time: ax25_frame.ax25_info.telemetry.user_cpu_time
  :field nice_cpu_time: ax25_frame.ax25_info.telemetry.nice_cpu_time
  :field sys_cpu_time: ax25_frame.ax25_info.telemetry.sys_cpu_time
  :field idle_cpu_time: ax25_frame.ax25_info.telemetry.idle_cpu_time
  :field processes: ax25_frame.ax25_info.telemetry.processes
  :field procs_running: ax25_frame.ax25_info.telemetry.procs_running
  :field procs_blocked: ax25_frame.ax25_info.telemetry.procs_blocked
  :field memory_free: ax25_frame.ax25_info.telemetry.memory_free
  :field memory_buffered: ax25_frame.ax25_info.telemetry.memory_buffered
  :field memory_cached: ax25_frame.ax25_info.telemetry.memory_cached
  :field vmalloc_total: ax25_frame.ax25_info.telemetry.vmalloc_total
  :field vmalloc_used: ax25_frame.ax25_info.telemetry.vmalloc_used
  :field data_free: ax25_frame.ax25_info.telemetry.data_free
  :field sdcard_free: ax25_frame.ax25_info.telemetry.sdcard_free
  :field lo_packets: ax25_frame.ax25_info.telemetry.lo_packets
  :field lo_bytes: ax25_frame.ax25_info.telemetry.lo_bytes
  :field nand_erasures: ax25_frame.ax25_info.telemetry.nand_erasures
  :field beacon_count: ax25_frame.ax25_info.telemetry.beacon_count
  :field rtc: ax25_frame.ax25_info.telemetry.rtc
  :field boot_time: ax25_frame.ax25_info.telemetry.boot_time
  :field load_1_min: ax25_frame.ax25_info.telemetry.load_1_min
  :field load_5_min: ax25_frame.ax25_info.telemetry.load_5_min
  :field load_15_min: ax25_frame.ax25_info.telemetry.load_15_min
  :field rx_packets: ax25_frame.ax25_info.telemetry.rx_packets
  :field rx_bytes: ax25_frame.ax25_info.telemetry.rx_bytes
  :field tx_packets: ax25_frame.ax25_info.telemetry.tx_packets
  :field tx_bytes: ax25_frame.ax25_info.telemetry.tx_bytes
  :field digipeats_hour: ax25_frame.ax25_info.telemetry.digipeats_hour
  :field digipeats_remaining: ax25_frame.ax25_info.telemetry.digipeats_remaining
  :field last_rx_0: ax25_frame.ax25_info.telemetry.last_rx_0
  :field last_rx_1: ax25_frame.ax25_info.telemetry.last_rx_1
  :field last_rx_2: ax25_frame.ax25_info.telemetry.last_rx_2
  :field pic_pwr_curr: ax25_frame.ax25_info.telemetry.pic_pwr_curr
  :field pic_pwr_volt: ax25_frame.ax25_info.telemetry.pic_pwr_volt
  :field leds: ax25_frame.ax25_info.telemetry.leds
  :field flags: ax25_frame.ax25_info.telemetry.flags
  :field accel_x: ax25_frame.ax25_info.telemetry.accel_x
  :field accel_y: ax25_frame.ax25_info.telemetry.accel_y
  :field accel_z: ax25_frame.ax25_info.telemetry.accel_z
  :field gyro_x: ax25_frame.ax25_info.telemetry.gyro_x
  :field gyro_y: ax25_frame.ax25_info.telemetry.gyro_y
  :field gyro_z: ax25_frame.ax25_info.telemetry.gyro_z
  :field magn_x: ax25_frame.ax25_info.telemetry.magn_x
  :field magn_y: ax25_frame.ax25_info.telemetry.magn_y
  :field magn_z: ax25_frame.ax25_info.telemetry.magn_z
  :field heard_0_call: ax25_frame.ax25_info.telemetry.heard_0.call
  :field heard_0_number: ax25_frame.ax25_info.telemetry.heard_0.number
  :field heard_1_call: ax25_frame.ax25_info.telemetry.heard_1.call
  :field heard_1_number: ax25_frame.ax25_info.telemetry.heard_1.number
  :field heard_2_call: ax25_frame.ax25_info.telemetry.heard_2.call
  :field heard_2_number: ax25_frame.ax25_info.telemetry.heard_2.number

  One Ardune telemetry frame as a KISS reader hands it over: the KISS
  command byte, then the AX.25 UI frame (without its checksum), whose
  information field is an IPv4/UDP packet carrying the housekeeping
  telemetry; 263 bytes in all. Multi-byte fields are big-endian. The
  engineering values are instances with the names that ardune-decode
  writes (--format jsonl, --format influx); those names are never changed.

  The viewer takes the source call by halving each address byte, an exact
  half rounded to even; for the even bytes AX.25 sends, that equals the
  rotation below.

seq:
  - id: kiss_command
    type: u1
    doc: KISS command byte (9 would make it a timestamp frame)
  - id: ax25_frame
    type: ax25_frame
    size: 262

types:
  ax25_frame:
    seq:
      - id: ax25_header
        type: ax25_header
      - id: ax25_info
        type: ipv4_udp_packet
        size-eos: true

  ax25_header:
    seq:
      - id: dest_callsign_raw
        type: callsign_raw
      - id: dest_ssid_raw
        type: ssid_mask
      - id: src_callsign_raw
        type: callsign_raw
      - id: src_ssid_raw
        type: ssid_mask
      - id: ctl
        type: u1
      - id: pid
        type: u1

  callsign_raw:
    seq:
      - id: callsign_ror
        process: ror(1)
        size: 6
        type: callsign

  callsign:
    seq:
      - id: callsign
        type: str
        encoding: ASCII
        size: 6

  ssid_mask:
    seq:
      - id: ssid_mask
        type: u1
    instances:
      ssid:
        value: (ssid_mask & 0x0f) >> 1

  ipv4_udp_packet:
    seq:
      - id: ipv4_header
        type: ipv4_header
      - id: udp_header
        type: udp_header
      - id: telemetry
        type: telemetry
        size-eos: true

  ipv4_header:
    seq:
      - id: version_ihl
        type: u1
      - id: dscp_ecn
        type: u1
      - id: total_length
        type: u2
      - id: identification
        type: u2
      - id: flags_fragment_offset
        type: u2
      - id: ttl
        type: u1
      - id: protocol
        type: u1
      - id: header_checksum
        type: u2
      - id: src_ip
        type: ipv4_address
      - id: dst_ip
        type: ipv4_address

  ipv4_address:
    seq:
      - id: octet_1
        type: u1
      - id: octet_2
        type: u1
      - id: octet_3
        type: u1
      - id: octet_4
        type: u1

  udp_header:
    seq:
      - id: src_port
        type: u2
      - id: dst_port
        type: u2
      - id: length
        type: u2
      - id: checksum
        type: u2

  heard_station:
    seq:
      - id: call
        type: str
        size: 6
        encoding: ISO-8859-1
        pad-right: 0x20
        doc: Call sign, plain character codes (not shifted), trailing blanks removed
      - id: number
        type: u1

  telemetry:
    doc: The UDP payload, from frame offset 45 (offsets below are frame offsets).
    seq:
      - id: udp_payload_byte_45  # frame offset 45
        type: u1
        doc: 'Not read.'
      - id: daughter_a_temp_raw  # frame offset 46
        type: u1
        doc: 'Raw value of daughter_a_temp'
      - id: daughter_b_temp_raw  # frame offset 47
        type: u1
        doc: 'Raw value of daughter_b_temp'
      - id: payload_3v3_temp_raw  # frame offset 48
        type: u1
        doc: 'Raw value of payload_3v3_temp'
      - id: rf_amp_temp_raw  # frame offset 49
        type: u1
        doc: 'Raw value of rf_amp_temp'
      - id: cpu_current_raw  # frame offset 50
        type: u1
        doc: 'Raw value of cpu_current'
      - id: cpu_voltage_raw  # frame offset 51
        type: u1
        doc: 'Raw value of cpu_voltage'
      - id: bus_3v3_current_raw  # frame offset 52
        type: u1
        doc: 'Raw value of bus_3v3_current'
      - id: bus_3v3_voltage_raw  # frame offset 53
        type: u1
        doc: 'Raw value of payload_3v3_volt and bus_3v3_voltage'
      - id: payload_3v3_curr_raw  # frame offset 54
        type: u1
        doc: 'Raw value of payload_3v3_curr'
      - id: udp_payload_byte_55  # frame offset 55
        type: u1
        doc: 'Not read (payload_3v3_volt reads byte 53, as bus_3v3_voltage does).'
      - id: payload_5v0_curr_raw  # frame offset 56
        type: u1
        doc: 'Raw value of payload_5v0_curr'
      - id: payload_5v0_volt_raw  # frame offset 57
        type: u1
        doc: 'Raw value of payload_5v0_volt'
      - id: rf_amp_current_raw  # frame offset 58
        type: u1
        doc: 'Raw value of rf_amp_current'
      - id: rf_amp_voltage_raw  # frame offset 59
        type: u1
        doc: 'Raw value of rf_amp_voltage'
      - id: daughter_b_current_raw  # frame offset 60
        type: u1
        doc: 'Raw value of daughter_b_current'
      - id: daughter_b_voltage_raw  # frame offset 61
        type: u1
        doc: 'Raw value of daughter_b_voltage'
      - id: panel_3v3_current_raw  # frame offset 62
        type: u1
        doc: 'Raw value of panel_3v3_current'
      - id: panel_3v3_voltage_raw  # frame offset 63
        type: u1
        doc: 'Raw value of panel_3v3_voltage'
      - id: panel_5v0_current_raw  # frame offset 64
        type: u1
        doc: 'Raw value of panel_5v0_current'
      - id: panel_5v0_voltage_raw  # frame offset 65
        type: u1
        doc: 'Raw value of panel_5v0_voltage'
      - id: fuel_gauge_1_volt_raw  # frame offset 66
        type: u1
        doc: 'Raw value of fuel_gauge_1_volt'
      - id: fuel_gauge_1_curr_raw  # frame offset 67
        type: s1
        doc: 'Raw value of fuel_gauge_1_curr'
      - id: fuel_gauge_1_curracc_raw  # frame offset 68
        type: u2
        doc: 'Raw value of fuel_gauge_1_curracc'
      - id: fuel_gauge_2_volt_raw  # frame offset 70
        type: u1
        doc: 'Raw value of fuel_gauge_2_volt'
      - id: fuel_gauge_2_curr_raw  # frame offset 71
        type: s1
        doc: 'Raw value of fuel_gauge_2_curr'
      - id: fuel_gauge_2_curracc_raw  # frame offset 72
        type: u2
        doc: 'Raw value of fuel_gauge_2_curracc'
      - id: neg_z_temp_raw  # frame offset 74
        type: u1
        doc: 'Raw value of neg_z_temp'
      - id: neg_x_sol_c1_voltage_raw  # frame offset 75
        type: u1
        doc: 'Raw value of neg_x_sol_c1_voltage'
      - id: neg_x_sol_c1_current_raw  # frame offset 76
        type: s1
        doc: 'Raw value of neg_x_sol_c1_current'
      - id: neg_x_temp_raw  # frame offset 77
        type: u1
        doc: 'Raw value of neg_x_temp'
      - id: pos_x_sol_c1_voltage_raw  # frame offset 78
        type: u1
        doc: 'Raw value of pos_x_sol_c1_voltage'
      - id: pos_x_sol_c1_current_raw  # frame offset 79
        type: s1
        doc: 'Raw value of pos_x_sol_c1_current'
      - id: pos_x_temp_raw  # frame offset 80
        type: u1
        doc: 'Raw value of pos_x_temp'
      - id: neg_y_sol_c1_voltage_raw  # frame offset 81
        type: u1
        doc: 'Raw value of neg_y_sol_c1_voltage'
      - id: neg_y_sol_c1_current_raw  # frame offset 82
        type: s1
        doc: 'Raw value of neg_y_sol_c1_current'
      - id: neg_y_temp_raw  # frame offset 83
        type: u1
        doc: 'Raw value of neg_y_temp'
      - id: pos_y_sol_c1_voltage_raw  # frame offset 84
        type: u1
        doc: 'Raw value of pos_y_sol_c1_voltage'
      - id: pos_y_sol_c1_current_raw  # frame offset 85
        type: s1
        doc: 'Raw value of pos_y_sol_c1_current'
      - id: pos_y_temp_raw  # frame offset 86
        type: u1
        doc: 'Raw value of pos_y_temp'
      - id: user_cpu_time  # frame offset 87
        type: u4
        doc: 'User CPU Time [jf]'
      - id: nice_cpu_time  # frame offset 91
        type: u4
        doc: 'Nice CPU Time [jf]'
      - id: sys_cpu_time  # frame offset 95
        type: u4
        doc: 'Sys CPU Time [jf]'
      - id: idle_cpu_time  # frame offset 99
        type: u4
        doc: 'Idle CPU Time [jf]'
      - id: processes  # frame offset 103
        type: u4
        doc: 'Processes'
      - id: procs_running  # frame offset 107
        type: u2
        doc: 'Procs Running'
      - id: procs_blocked  # frame offset 109
        type: u2
        doc: 'Procs Blocked'
      - id: memory_free  # frame offset 111
        type: u4
        doc: 'Memory Free [kB]'
      - id: memory_buffered  # frame offset 115
        type: u4
        doc: 'Memory Buffered [kB]'
      - id: memory_cached  # frame offset 119
        type: u4
        doc: 'Memory Cached [kB]'
      - id: vmalloc_total  # frame offset 123
        type: u4
        doc: 'Vmalloc Total [b]'
      - id: vmalloc_used  # frame offset 127
        type: u4
        doc: 'Vmalloc Used [b]'
      - id: data_free  # frame offset 131
        type: u4
        doc: '/data free'
      - id: sdcard_free  # frame offset 135
        type: u4
        doc: '/sdcard free'
      - id: lo_packets  # frame offset 139
        type: u4
        doc: 'lo Packets'
      - id: lo_bytes  # frame offset 143
        type: u2
        doc: 'lo Bytes'
      - id: nand_erasures  # frame offset 145
        type: u4
        doc: 'NAND Erasures'
      - id: beacon_count  # frame offset 149
        type: u2
        doc: 'Beacon Count'
      - id: rtc  # frame offset 151
        type: u4
        doc: 'RTC [s]'
      - id: boot_time  # frame offset 155
        type: u4
        doc: 'Boot Time [s]'
      - id: long_duration_counter  # frame offset 159
        type: u2
        doc: 'Long Duration Counter'
      - id: load_1_min  # frame offset 161
        type: u2
        doc: '1 Min Load'
      - id: load_5_min  # frame offset 163
        type: u2
        doc: '5 Min Load'
      - id: load_15_min_high  # frame offset 165
        type: u2
        doc: 'The first two bytes of load_15_min; its last two are the first two of rx_packets.'
      - id: rx_packets  # frame offset 167
        type: u4
        doc: 'RX Packets'
      - id: rx_bytes  # frame offset 171
        type: u4
        doc: 'RX Bytes [b]'
      - id: tx_packets  # frame offset 175
        type: u4
        doc: 'TX Packets'
      - id: tx_bytes  # frame offset 179
        type: u4
        doc: 'TX Bytes'
      - id: digipeats_hour  # frame offset 183
        type: u2
        doc: 'Digipeats /hour'
      - id: digipeats_remaining  # frame offset 185
        type: u2
        doc: 'Digipeats Remaining'
      - id: heard_0  # frame offset 187
        type: heard_station
        doc: 'Station 0 heard by the satellite.'
      - id: last_rx_0  # frame offset 194
        type: u4
        doc: 'last RX 0'
      - id: heard_1  # frame offset 198
        type: heard_station
        doc: 'Station 1 heard by the satellite.'
      - id: last_rx_1  # frame offset 205
        type: u4
        doc: 'last RX 1'
      - id: heard_2  # frame offset 209
        type: heard_station
        doc: 'Station 2 heard by the satellite.'
      - id: last_rx_2  # frame offset 216
        type: u4
        doc: 'last RX 2'
      - id: pic_pwr_volt  # frame offset 220
        type: u1
        doc: 'Pic Pwr Volt [V]'
      - id: leds  # frame offset 221
        type: u1
        doc: 'LEDs'
      - id: flags  # frame offset 222
        type: u1
        doc: 'Flags'
      - id: accel_x_raw  # frame offset 223
        type: s4
        doc: 'Raw value of accel_x'
      - id: accel_y_raw  # frame offset 227
        type: s4
        doc: 'Raw value of accel_y'
      - id: accel_z_raw  # frame offset 231
        type: s4
        doc: 'Raw value of accel_z'
      - id: gyro_x_raw  # frame offset 235
        type: s4
        doc: 'Raw value of gyro_x'
      - id: gyro_y_raw  # frame offset 239
        type: s4
        doc: 'Raw value of gyro_y'
      - id: gyro_z_raw  # frame offset 243
        type: s4
        doc: 'Raw value of gyro_z'
      - id: magn_x  # frame offset 247
        type: s4
        doc: 'Magn X [nT]'
      - id: magn_y  # frame offset 251
        type: s4
        doc: 'Magn Y [nT]'
      - id: magn_z  # frame offset 255
        type: s4
        doc: 'Magn Z [nT]'
      - id: trailer  # frame offset 259
        size: 4
        doc: 'The last four bytes of the frame; not read.'
    instances:
      cpu_current:
        value: cpu_current_raw / 2048.0
        doc: 'CPU Current [A]'
      cpu_voltage:
        value: cpu_voltage_raw / 32.0
        doc: 'CPU Voltage [V]'
      cpu_power:
        value: cpu_current * cpu_voltage * 1000
        doc: 'CPU Power [mW]'
      payload_3v3_temp:
        value: payload_3v3_temp_raw / 2.0 - 75
        doc: 'Payload 3v3 Temp [°C]'
      payload_3v3_volt:
        value: bus_3v3_voltage_raw / 32.0
        doc: 'Payload 3v3 Volt [V]'
      payload_3v3_curr:
        value: payload_3v3_curr_raw / 2048.0
        doc: 'Payload 3v3 Curr [A]'
      payload_3v3_power:
        value: payload_3v3_volt * payload_3v3_curr * 1000
        doc: 'Payload 3v3 Power [mW]'
      payload_5v0_volt:
        value: payload_5v0_volt_raw / 32.0
        doc: 'Payload 5v0 Volt [V]'
      payload_5v0_curr:
        value: payload_5v0_curr_raw / 2048.0
        doc: 'Payload 5v0 Curr [A]'
      payload_5v0_power:
        value: payload_5v0_volt * payload_5v0_curr
        doc: 'Payload 5v0 Power [mW]; voltage times current, without the factor 1000 of the other powers'
      daughter_a_temp:
        value: daughter_a_temp_raw / 2.0 - 75
        doc: 'Daughter A Temp [°C]'
      rf_amp_voltage:
        value: rf_amp_voltage_raw / 32.0
        doc: 'RF Amp Voltage [V]'
      rf_amp_current:
        value: rf_amp_current_raw / 2048.0
        doc: 'RF Amp Current [A]'
      rf_amp_power:
        value: rf_amp_voltage * rf_amp_current * 1000
        doc: 'RF Amp Power [mW]'
      rf_amp_temp:
        value: rf_amp_temp_raw / 2.0 - 75
        doc: 'RF Amp Temp [°C]'
      bus_3v3_voltage:
        value: bus_3v3_voltage_raw / 32.0
        doc: 'Bus 3v3 Voltage [V]'
      bus_3v3_current:
        value: bus_3v3_current_raw / 2048.0
        doc: 'Bus 3v3 Current [A]'
      bus_3v3_power:
        value: bus_3v3_voltage * bus_3v3_current
        doc: 'Bus 3v3 Power [mW]; voltage times current, without the factor 1000 of the other powers'
      daughter_b_temp:
        value: daughter_b_temp_raw / 2.0 - 75
        doc: 'Daughter B Temp [°C]'
      daughter_b_voltage:
        value: daughter_b_voltage_raw / 32.0
        doc: 'Daughter B Voltage [V]'
      daughter_b_current:
        value: daughter_b_current_raw / 2048.0
        doc: 'Daughter B Current [A]'
      daughter_b_power:
        value: daughter_b_voltage * daughter_b_current * 1000
        doc: 'Daughter B Power [mW]'
      panel_3v3_voltage:
        value: panel_3v3_voltage_raw / 32.0
        doc: 'Panel 3v3 Voltage [V]'
      panel_3v3_current:
        value: panel_3v3_current_raw / 2048.0
        doc: 'Panel 3v3 Current [A]'
      panel_3v3_power:
        value: panel_3v3_voltage * panel_3v3_current * 1000
        doc: 'Panel 3v3 Power [mW]'
      panel_5v0_voltage:
        value: panel_5v0_voltage_raw / 32.0
        doc: 'Panel 5v0 Voltage [V]'
      panel_5v0_current:
        value: panel_5v0_current_raw / 2048.0
        doc: 'Panel 5v0 Current [A]'
      panel_5v0_power:
        value: panel_5v0_voltage * panel_5v0_current * 1000
        doc: 'Panel 5v0 Power [mW]'
      neg_x_temp:
        value: neg_x_temp_raw / 2.0 - 75
        doc: '-X Temp [°C]'
      neg_x_sol_c1_voltage:
        value: neg_x_sol_c1_voltage_raw / 32.0
        doc: '-X Sol C1 Voltage [V]'
      neg_x_sol_c1_current:
        value: neg_x_sol_c1_current_raw / 2048.0
        doc: '-X Sol C1 Current [A]'
      neg_x_sol_c1_power:
        value: neg_x_sol_c1_voltage * neg_x_sol_c1_current * 1000
        doc: '-X Sol C1 Power [mW]'
      pos_x_temp:
        value: pos_x_temp_raw / 2.0 - 75
        doc: '+X Temp [°C]'
      pos_x_sol_c1_voltage:
        value: pos_x_sol_c1_voltage_raw / 32.0
        doc: '+X Sol C1 Voltage [V]'
      pos_x_sol_c1_current:
        value: pos_x_sol_c1_current_raw / 2048.0
        doc: '+X Sol C1 Current [A]'
      pos_x_sol_c1_power:
        value: pos_x_sol_c1_voltage * pos_x_sol_c1_current * 1000
        doc: '+X Sol C1 Power [mW]'
      neg_y_temp:
        value: neg_y_temp_raw / 2.0 - 75
        doc: '-Y Temp [°C]'
      neg_y_sol_c1_voltage:
        value: neg_y_sol_c1_voltage_raw / 32.0
        doc: '-Y Sol C1 Voltage [V]'
      neg_y_sol_c1_current:
        value: neg_y_sol_c1_current_raw / 2048.0
        doc: '-Y Sol C1 Current [A]'
      neg_y_sol_c1_power:
        value: neg_y_sol_c1_voltage * neg_y_sol_c1_current * 1000
        doc: '-Y Sol C1 Power [mW]'
      pos_y_temp:
        value: pos_y_temp_raw / 2.0 - 75
        doc: '+Y Temp [°C]'
      pos_y_sol_c1_voltage:
        value: pos_y_sol_c1_voltage_raw / 32.0
        doc: '+Y Sol C1 Voltage [V]'
      pos_y_sol_c1_current:
        value: pos_y_sol_c1_current_raw / 2048.0
        doc: '+Y Sol C1 Current [A]'
      pos_y_sol_c1_power:
        value: pos_y_sol_c1_voltage * pos_y_sol_c1_current * 1000
        doc: '+Y Sol C1 Power [mW]'
      neg_z_temp:
        value: neg_z_temp_raw / 2.0 - 75
        doc: '-Z Temp [°C]'
      fuel_gauge_1_volt:
        value: fuel_gauge_1_volt_raw / 32.0
        doc: 'Fuel Gauge 1 Volt [V]'
      fuel_gauge_1_curr:
        value: fuel_gauge_1_curr_raw / 32.0
        doc: 'Fuel Gauge 1 Curr [A]'
      fuel_gauge_1_power:
        value: fuel_gauge_1_volt * fuel_gauge_1_curr * 1000
        doc: 'Fuel Gauge 1 Power [mW]'
      fuel_gauge_1_curracc:
        value: fuel_gauge_1_curracc_raw / 0.263449141754521
        doc: 'Fuel Gauge 1 CurrAcc [mAh]'
      fuel_gauge_2_volt:
        value: fuel_gauge_2_volt_raw / 32.0
        doc: 'Fuel Gauge 2 Volt [V]'
      fuel_gauge_2_curr:
        value: fuel_gauge_2_curr_raw / 32.0
        doc: 'Fuel Gauge 2 Curr [A]'
      fuel_gauge_2_power:
        value: fuel_gauge_2_volt * fuel_gauge_2_curr * 1000
        doc: 'Fuel Gauge 2 Power [mW]'
      fuel_gauge_2_curracc:
        value: fuel_gauge_2_curracc_raw / 0.154098381137177
        doc: 'Fuel Gauge 2 CurrAcc [mAh]'
      fuel_gauge_power:
        value: fuel_gauge_1_power + fuel_gauge_2_power
        doc: 'Fuel Gauge Power [mW]'
      load_15_min:
        pos: 120  # frame offset 165
        type: u4
        doc: '15 Min Load; four bytes, the last two shared with rx_packets'
      pic_pwr_curr:
        pos: 174  # frame offset 219
        type: u1
        doc: 'Pic Pwr Curr [A]; also the last byte of last_rx_2'
      accel_x:
        value: 9.80661 * accel_x_raw / 16777216.0
        doc: 'Accel X [m/s²]'
      accel_y:
        value: 9.80661 * accel_y_raw / 16777216.0
        doc: 'Accel Y [m/s²]'
      accel_z:
        value: 9.80661 * accel_z_raw / 16777216.0
        doc: 'Accel Z [m/s²]'
      gyro_x:
        value: gyro_x_raw / 1048576.0
        doc: 'Gyro X [°/s]'
      gyro_y:
        value: gyro_y_raw / 1048576.0
        doc: 'Gyro Y [°/s]'
      gyro_z:
        value: gyro_z_raw / 1048576.0
        doc: 'Gyro Z [°/s]'
