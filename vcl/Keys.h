// Keys as the handlers of key events see them: the virtual-key code of the
// key pressed and the modifier keys held down.
#pragma once

#include <cstdint>
#include <functional>

#include "rtl/Classes.h"

class QKeyEvent;

// Virtual-key codes: letters and digits are their upper-case ASCII codes.
using TKeyCode = uint16_t;
inline constexpr TKeyCode VK_BACK = 0x08;
inline constexpr TKeyCode VK_TAB = 0x09;
inline constexpr TKeyCode VK_RETURN = 0x0D;
inline constexpr TKeyCode VK_ESCAPE = 0x1B;
inline constexpr TKeyCode VK_SPACE = 0x20;
inline constexpr TKeyCode VK_PRIOR = 0x21;
inline constexpr TKeyCode VK_NEXT = 0x22;
inline constexpr TKeyCode VK_END = 0x23;
inline constexpr TKeyCode VK_HOME = 0x24;
inline constexpr TKeyCode VK_LEFT = 0x25;
inline constexpr TKeyCode VK_UP = 0x26;
inline constexpr TKeyCode VK_RIGHT = 0x27;
inline constexpr TKeyCode VK_DOWN = 0x28;
inline constexpr TKeyCode VK_INSERT = 0x2D;
inline constexpr TKeyCode VK_DELETE = 0x2E;
inline constexpr TKeyCode VK_ADD = 0x6B;
inline constexpr TKeyCode VK_SUBTRACT = 0x6D;
inline constexpr TKeyCode VK_F1 = 0x70;
inline constexpr TKeyCode VK_F2 = 0x71;
inline constexpr TKeyCode VK_F5 = 0x74;
inline constexpr TKeyCode VK_F12 = 0x7B;
inline constexpr TKeyCode VK_BROWSER_BACK = 0xA6;
inline constexpr TKeyCode VK_BROWSER_FORWARD = 0xA7;
// The keys of '=' and '+', and of '-', beside the letters.
inline constexpr TKeyCode VK_OEM_PLUS = 0xBB;
inline constexpr TKeyCode VK_OEM_MINUS = 0xBD;

enum TShiftStateFlag : unsigned { ssShift = 1, ssAlt = 2, ssCtrl = 4 };
using TShiftState = unsigned;

// A key went down. A handler that sets Key to 0 has used the key: it goes
// no further.
using TKeyEvent = std::function<void(TObject* sender, TKeyCode& key, TShiftState shift)>;

// The virtual-key code of the toolkit's key event, 0 for a key that has none
// here; and the modifiers held.
TKeyCode VirtualKeyOf(const QKeyEvent& event);
TShiftState ShiftStateOf(const QKeyEvent& event);
