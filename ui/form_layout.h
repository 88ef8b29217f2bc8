// SPDX-License-Identifier: MIT
// Places and sizes of the main window's controls, in twips (15 twips are one
// pixel), relative to their container: the client area, the tab control
// (tab strip included) or the chart frame.
#pragma once

#include <QRect>

#include <array>

namespace ardune::layout {

struct Placement {
    const char* name;
    int left;
    int top;
    int width;
    int height;
};

constexpr int Px(int twips)
{
    return twips / 15;
}
inline QRect PxRect(const Placement& p)
{
    return {Px(p.left), Px(p.top), Px(p.width), Px(p.height)};
}

inline constexpr int kClientWidth = 10785;  // 719 px
inline constexpr int kClientHeight = 11025; // 735 px

// Controls directly on the client area.
inline constexpr Placement SSTab1{"SSTab1", 120, 120, 10575, 5175};
inline constexpr Placement Label5{"Label5", 120, 5400, 6615, 255};
inline constexpr Placement Label6{"Label6", 6840, 5400, 1215, 255};
inline constexpr Placement Label3{"Label3", 8280, 5400, 2295, 255};
inline constexpr Placement Frame1{"Frame1", 120, 5640, 10575, 4815};
inline constexpr Placement Command1{"Command1", 120, 10560, 495, 315};
inline constexpr Placement Text4{"Text4", 720, 10560, 7575, 285};
inline constexpr Placement Text2{"Text2", 8400, 10560, 975, 285};
inline constexpr Placement HScroll1{"HScroll1", 9480, 10560, 1215, 375};

// Inside the chart frame.
inline constexpr Placement MSChart1{"MSChart1", 120, 240, 10335, 4455};
inline constexpr Placement Check1{"Check1", 10080, 4320, 375, 255};

// A channel cell at (x, y) of its page: option button, value box, unit label.
inline constexpr Placement Option1{"Option1", 0, 0, 1935, 255};
inline constexpr Placement Text1{"Text1", 2040, 0, 735, 285};
inline constexpr Placement Label2{"Label2", 2880, 0, 375, 255};

inline constexpr std::array<int, 3> kCellColumns = {120, 3480, 7080};
inline constexpr int kNoCell = -1;

struct CellRow {
    int top;
    std::array<int, 3> channels; // by column; kNoCell where the row has none
};

// Tab 1, "SysMgr Data": channels 0 to 56.
inline constexpr std::array<CellRow, 19> kPage1Cells = {{
    {480, {2, 0, 1}},     {720, {3, 4, 5}},     {960, {6, 7, 8}},     {1200, {9, 10, 11}},  {1440, {12, 13, 14}},
    {1680, {15, 16, 17}}, {1920, {18, 19, 20}}, {2160, {21, 22, 23}}, {2400, {24, 25, 26}}, {2640, {27, 28, 29}},
    {2880, {30, 32, 34}}, {3120, {35, 36, 37}}, {3360, {38, 39, 40}}, {3600, {41, 42, 43}}, {3840, {44, 45, 46}},
    {4080, {47, 48, 49}}, {4320, {50, 52, 53}}, {4560, {54, 55, 56}}, {4800, {33, 31, 51}},
}};

// Tab 2, "COMM / PL / ADCS Data": channels 57 to 99.
inline constexpr std::array<CellRow, 15> kPage2Cells = {{
    {480, {57, 58, 59}},
    {720, {60, 61, 62}},
    {960, {63, 64, 65}},
    {1200, {66, 67, 68}},
    {1440, {69, 70, 71}},
    {1680, {72, 73, 74}},
    {1920, {75, 76, 77}},
    {2160, {78, 79, 80}},
    {2400, {81, 82, 83}},
    {3000, {84, 85, 86}},
    {3480, {kNoCell, 88, 89}},
    {3720, {kNoCell, 87, 90}},
    {4320, {91, 92, 93}},
    {4560, {94, 95, 96}},
    {4800, {97, 98, 99}},
}};

struct TextPlacement {
    Placement place;
    const char* text;
    bool bold;
};

// The further labels of tab 2: headings and the heard-station call labels.
inline constexpr std::array<TextPlacement, 6> kPage2Labels = {{
    {{"Label11", 120, 2760, 975, 255}, "Calls", true},
    {{"Label8", 2160, 2760, 1095, 255}, "Call 0", false},
    {{"Label9", 5520, 2760, 1095, 255}, "Call 1", false},
    {{"Label10", 9120, 2760, 1095, 255}, "Call 2", false},
    {{"Label13", 120, 3480, 1695, 255}, "Vantric Payload", true},
    {{"Label12", 120, 4080, 2055, 255}, "ADCS 3D Data", true},
}};

// Tab 3, "debug".
inline constexpr Placement Text5{"Text5", 120, 480, 10335, 4215};
inline constexpr Placement Label7{"Label7", 120, 4800, 10335, 255};

} // namespace ardune::layout
