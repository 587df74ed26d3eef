// Line input: the prompt, the field laid over the grid behind it, and Enter completing it.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/form1.h"

namespace kirune {

void TForm1::BeginInput()
{
    if (CursorCol == kGridColumns - 1) NewLine();
    PrintText("?");
    Edit1.SetText(std::string());
    Edit1.SetLeft(kCellWidth * CursorCol);
    Edit1.SetTop(kCellHeight * CursorRow);
    Edit1.SetWidth(kClientWidth - kCellWidth * CursorCol);
    Edit1.SetHeight(kClientHeight - kCellHeight * CursorRow);
    Edit1.SetVisible(true);
    Edit1.SetFocus();
    if (Listener != nullptr) Listener->FieldOpened();
}

void TForm1::Edit1KeyUp(TObject*, std::uint16_t& key, TShiftState)
{
    const TImeContext context = ImeContextOf(*this);
    // While the input method is on, no key release counts: the Enter that confirms a
    // composition never completes the input.
    if (!(context && ImeIsOpen(context)) && key == kKeyReturn && Edit1.Visible()) {
        InputText = Edit1.Text();
        Edit1.SetVisible(false);
        Edit1.SetLeft(0);
        Edit1.SetTop(kClientHeight);
        Edit1.SetWidth(kClientWidth);
        if (Listener != nullptr) Listener->FieldClosed(InputText);
        SetVariable(InputVarName, InputText);
        PrintText(InputText);
        NewLine();
        ArmStepTimer();
    }
    ReleaseImeContext(*this, context);
}

}  // namespace kirune
