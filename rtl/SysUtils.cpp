#include "SysUtils.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <ctime>
#include <langinfo.h>
#include <string_view>

#include "CodePage.h"

AnsiString ExtractFileName(const AnsiString& path) {
    const std::size_t pos = path.find_last_of("\\:");
    return pos == AnsiString::npos ? path : path.substr(pos + 1);
}

AnsiString ChangeFileExt(const AnsiString& name, const AnsiString& ext) {
    const std::size_t pos = name.find_last_of(".\\:");
    if (pos == AnsiString::npos || name[pos] != '.') return name + ext;
    return name.substr(0, pos) + ext;
}

std::string DriveMappedPath(std::u16string_view name) {
    const bool drive = name.size() >= 3 && name[1] == u':' && name[2] == u'\\' &&
                       ((name[0] >= u'A' && name[0] <= u'Z') || (name[0] >= u'a' && name[0] <= u'z'));
    if (!drive) return WideToFileName(name);
    WideString path = u"/mnt/";
    path += static_cast<char16_t>(name[0] | 0x20);
    for (std::size_t i = 2; i < name.size(); ++i) path += name[i] == u'\\' ? u'/' : name[i];
    return WideToFileName(path);
}

AnsiString ReplaceFirst(const AnsiString& text, const AnsiString& from, const AnsiString& to) {
    if (from.empty()) return text;
    const std::size_t pos = text.find(from);
    if (pos == AnsiString::npos) return text;
    AnsiString result = text;
    result.replace(pos, from.size(), to);
    return result;
}

bool StartsStr(const AnsiString& prefix, const AnsiString& text) {
    return std::string_view(text).starts_with(prefix);
}

bool SameTextAscii(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

WideString OneLine(std::u16string_view text, std::size_t max) {
    WideString shown;
    shown.reserve(std::min(text.size(), max) + 3);
    bool lastWasBreak = false;
    for (const char16_t c : text) {
        if (shown.size() >= max) {
            if (!shown.empty() && IsHighSurrogate(shown.back())) shown.pop_back();
            shown += u"...";
            break;
        }
        const bool lineBreak = c == u'\r' || c == u'\n' || c == u'\u2028' || c == u'\u2029';
        if (!lineBreak) shown += c;
        else if (!lastWasBreak) shown += u' ';
        lastWasBreak = lineBreak;
    }
    return shown;
}

AnsiString Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    AnsiString result;
    if (length > 0) {
        result.resize(static_cast<std::size_t>(length));
        std::vsnprintf(result.data(), result.size() + 1, format, args);
    }
    va_end(args);
    return result;
}

AnsiString DecimalSeparator() {
    const char* radix = nl_langinfo(RADIXCHAR);
    return (radix && *radix) ? AnsiString(radix) : AnsiString(".");
}

namespace {

// The leading significant decimal digits of a finite, non-zero magnitude as
// they stand in its exact decimal expansion (truncated, not rounded), and the
// exponent E with magnitude = 0.d1d2d3... * 10^E.
struct LeadingDigits {
    char digits[16];
    int exponent;
};

// Reads printf's "d.ddd...e[+-]x" form: the first 16 digits (zeros filled
// in) and the exponent of the 0.ddd form.
LeadingDigits ParseScientific(const char* text) {
    LeadingDigits out{};
    const char* p = text;
    int n = 0;
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9' && n < 16) out.digits[n++] = *p;
    while (n < 16) out.digits[n++] = '0';
    out.exponent = static_cast<int>(std::strtol(*p ? p + 1 : p, nullptr, 10)) + 1;
    return out;
}

LeadingDigits ExactLeadingDigits(long double magnitude) {
    // printf rounds the digits it prints; 40 digits are enough to see that
    // rounding never reached the first 16 unless all digits after the 16th
    // came out as zeros. Only then print the exact expansion in full (a long
    // double needs fewer than 16500 significant digits).
    char small[64];
    std::snprintf(small, sizeof small, "%.40Le", magnitude);
    std::string_view s(small);
    // digits after the 16th: positions after "d." are s[2..]; the 16th digit is s[16].
    bool tailZero = true;
    for (std::size_t i = 17; i < s.size() && s[i] != 'e'; ++i)
        if (s[i] != '0') { tailZero = false; break; }
    if (!tailZero) return ParseScientific(small);
    std::string exact(16600, '\0');
    std::snprintf(exact.data(), exact.size(), "%.16500Le", magnitude);
    return ParseScientific(exact.c_str());
}

}  // namespace

AnsiString FloatToStr(long double value) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    if (value == 0) return "0";

    LeadingDigits lead = ExactLeadingDigits(std::fabs(value));
    // Round half up on the 16th digit to 15 digits.
    char digits[16];
    for (int i = 0; i < 15; ++i) digits[i] = lead.digits[i];
    int exponent = lead.exponent;
    int count = 15;
    if (lead.digits[15] >= '5') {
        int i = 14;
        while (i >= 0 && digits[i] == '9') digits[i--] = '0';
        if (i >= 0) {
            ++digits[i];
        } else {
            digits[0] = '1';
            count = 1;
            ++exponent;
        }
    }
    while (count > 1 && digits[count - 1] == '0') --count;
    const std::string_view d(digits, static_cast<std::size_t>(count));
    const AnsiString sep = DecimalSeparator();

    AnsiString text = value < 0 ? "-" : "";
    if (exponent >= -3 && exponent <= 15) {
        if (exponent <= 0) {
            text += '0';
            text += sep;
            text.append(static_cast<std::size_t>(-exponent), '0');
            text += d;
        } else if (static_cast<std::size_t>(exponent) >= d.size()) {
            text += d;
            text.append(static_cast<std::size_t>(exponent) - d.size(), '0');
        } else {
            text += d.substr(0, static_cast<std::size_t>(exponent));
            text += sep;
            text += d.substr(static_cast<std::size_t>(exponent));
        }
    } else {
        text += d[0];
        if (d.size() > 1) {
            text += sep;
            text += d.substr(1);
        }
        text += 'E';
        text += std::to_string(exponent - 1);
    }
    return text;
}

namespace {
// For each byte: bit 8 set when it lies outside '0'..'f'; else the low byte
// is its value modulo 256 (0..15 for a hex digit, 0xFF for the other
// characters of the range, which count as -1).
constexpr auto kHexPair = [] {
    std::array<uint16_t, 256> table{};
    for (int c = 0; c < 256; ++c) {
        if (c < '0' || c > 'f') table[c] = 0x100;
        else if (c <= '9') table[c] = static_cast<uint16_t>(c - '0');
        else if (c >= 'A' && c <= 'F') table[c] = static_cast<uint16_t>(c - 'A' + 10);
        else if (c >= 'a') table[c] = static_cast<uint16_t>(c - 'a' + 10);
        else table[c] = 0xFF;
    }
    return table;
}();
}  // namespace

int HexPairsToBytes(const char* text, void* buffer, int size) {
    auto* out = static_cast<unsigned char*>(buffer);
    const auto* in = reinterpret_cast<const unsigned char*>(text);
    int written = 0;
#pragma GCC unroll 4
    while (written < size) {
        // The terminator lies outside '0'..'f', so in[1] is read only when
        // in[0] was a character of the text.
        const unsigned high = kHexPair[in[0]];
        if (high & 0x100) break;
        const unsigned low = kHexPair[in[1]];
        if (low & 0x100) break;
        out[written++] = static_cast<unsigned char>(16 * high + low);
        in += 2;
    }
    return written;
}

uint32_t GetTickCount() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
}

AnsiString ErrorBoxMessage(const AnsiString& message) {
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + '.';
    return message;
}

AnsiString ApplicationTitle(const AnsiString& programPath) {
    // The program path on Linux uses '/', which ExtractFileName does not know.
    const std::size_t slash = programPath.find_last_of('/');
    AnsiString title = ExtractFileName(slash == AnsiString::npos ? programPath : programPath.substr(slash + 1));
    const std::size_t dot = title.find('.');
    if (dot != AnsiString::npos) title.resize(dot);
    for (std::size_t i = 1; i < title.size(); ++i)
        title[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(title[i])));
    return title;
}

AnsiString ProgramPath() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return !ec ? exe.string() : AnsiString(program_invocation_name);
}

AnsiString ProgramMessage(const AnsiString& message) {
    return AnsiString(ProgramName) + ": " + ErrorBoxMessage(message);
}

const AnsiString& ProgramTitle() {
    static const AnsiString title = ApplicationTitle(ProgramPath());
    return title;
}

AnsiString ExceptionMessage(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        return e.Message();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown exception";
    }
}
