/*
 * Translates the toolkit's key events into the codes and flags that key handlers get. VirtualKeyOf
 * computes the codes of keys that lie in a row and looks up the others one by one. Both functions
 * keep no state.
 */
#include "vcl/Keys.h"

#include <QKeyEvent>

TKeyCode VirtualKeyOf(const QKeyEvent& event) {
    const int key = event.key();
    // Qt numbers these keys by the same ASCII codes, so the value passes unchanged: Key_A is 0x41.
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return static_cast<TKeyCode>(key);
    // Both rows run without gaps: F5 gives 0x70 + 4 = 0x74.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return static_cast<TKeyCode>(VK_F1 + (key - Qt::Key_F1));
    switch (key) {
        case Qt::Key_Backspace: return VK_BACK;
        // Qt reports Shift+Tab as Backtab.
        case Qt::Key_Tab:
        case Qt::Key_Backtab: return VK_TAB;
        case Qt::Key_Return:
        case Qt::Key_Enter: return VK_RETURN;
        case Qt::Key_Escape: return VK_ESCAPE;
        case Qt::Key_Space: return VK_SPACE;
        case Qt::Key_PageUp: return VK_PRIOR;
        case Qt::Key_PageDown: return VK_NEXT;
        case Qt::Key_End: return VK_END;
        case Qt::Key_Home: return VK_HOME;
        case Qt::Key_Left: return VK_LEFT;
        case Qt::Key_Up: return VK_UP;
        case Qt::Key_Right: return VK_RIGHT;
        case Qt::Key_Down: return VK_DOWN;
        case Qt::Key_Insert: return VK_INSERT;
        case Qt::Key_Delete: return VK_DELETE;
        case Qt::Key_Equal: return VK_OEM_PLUS;
        // Only the modifier tells the keypad's plus from the other: 0x6B with it, 0xBB without.
        case Qt::Key_Plus: return (event.modifiers() & Qt::KeypadModifier) ? VK_ADD : VK_OEM_PLUS;
        case Qt::Key_Minus: return (event.modifiers() & Qt::KeypadModifier) ? VK_SUBTRACT : VK_OEM_MINUS;
        case Qt::Key_Back: return VK_BROWSER_BACK;
        case Qt::Key_Forward: return VK_BROWSER_FORWARD;
        default: return 0;
    }
}

TShiftState ShiftStateOf(const QKeyEvent& event) {
    const Qt::KeyboardModifiers m = event.modifiers();
    TShiftState shift = 0;
    // The flags are separate bits: Shift with Ctrl gives 1 | 4 = 5.
    if (m & Qt::ShiftModifier) shift |= ssShift;
    if (m & Qt::AltModifier) shift |= ssAlt;
    if (m & Qt::ControlModifier) shift |= ssCtrl;
    return shift;
}
