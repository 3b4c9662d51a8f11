/*
 * Gives out a variant's text as UTF-16 or 8-bit; both routes share one check, so Null throws
 * before converting.
 */
#include "rtl/Variants.h"

#include "rtl/CodePage.h"

namespace {
[[noreturn]] void RaiseNullCast() {
    throw EVariantTypeCastError("Could not convert variant of type (Null) into type (String)");
}
}  // namespace

const WideString& Variant::AsWideString() const {
    if (!text_) RaiseNullCast();
    return *text_;
}

AnsiString Variant::AsAnsiString() const { return WideToAnsi(AsWideString()); }
