// The step timer's tick: one script line per tick.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/form1.h"

namespace kirune {

void TForm1::Timer1Timer(TObject*)
{
    // A close refused during a print is carried out here, before any further line runs.
    if (CloseRequested) Close();
    DisarmStepTimer();
    if (Closed()) return;
    if (ScriptLines && LineIndex >= 0 && static_cast<std::size_t>(LineIndex) < ScriptLines->size()) {
        // The line is read in place; holding the list keeps it whatever the line does.
        const std::shared_ptr<const ScriptLineList> script = ScriptLines;
        RunLine((*script)[static_cast<std::size_t>(LineIndex)]);
        // The increment applies to the value LineIndex holds now, so a jump lands behind its
        // label line.
        LineIndex = LineIndex + 1;
    }
}

}  // namespace kirune
