/*
 * Pure helpers for the devices page: Up/Down targets, button enabling and the status text.
 */
#include "DeviceRanking.h"

#include <algorithm>
#include <climits>

#include "res/StringTable.h"

int MoveTargetRow(int row, bool up, int rowCount) {
    // Row 0 moving up stays at 0.
    if (up) return row > 0 ? row - 1 : row;
    return row < rowCount - 1 ? row + 1 : row;
}

DeviceButtonStates DeviceButtonStatesFor(int selectedRow, int rowCount) {
    DeviceButtonStates states;
    const bool selected = selectedRow >= 0 && selectedRow < rowCount;
    states.editName = selected;
    states.up = selected && rowCount >= 2 && selectedRow != 0;
    // With 3 rows, row 2 enables Up but not Down; help stays on.
    states.down = selected && rowCount >= 2 && selectedRow != rowCount - 1;
    states.help = states.up || states.down;
    return states;
}

QString DeviceCountText(std::size_t count) {
    // The model holds at most 64 devices.
    return LoadPluralStringId(ids::IDS_DEVICES_CONNECTED,
                              static_cast<int>(std::min<std::size_t>(count, INT_MAX)));
}
