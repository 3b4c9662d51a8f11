/*
 * Converts text between UTF-16 and 8-bit forms by two routes. The locale-dependent pair asks for
 * the thread's code set on every call, takes the hand-written UTF-8 codec when it is UTF-8, and
 * otherwise runs iconv with descriptors cached per thread. The codec itself needs no locale: one
 * decoder and one encoder serve both plain text and file names, with a flag choosing how
 * undecodable bytes are treated. Utf8SequenceAt alone decides what counts as a valid sequence, so
 * decoding and the validity check cannot disagree.
 */
#include "CodePage.h"

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>

namespace {

// The byte order is spelled out because iconv's plain "UTF-16" may write a byte order mark, which
// would end up as a character in the result.
constexpr const char* kUtf16 = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
constexpr char16_t kReplacement = 0xFFFD;

// One pair of iconv descriptors per thread, opened for the code set that the
// thread's locale had at the last conversion.
class Converters {
public:
    ~Converters() { Close(); }

    // Checking on each request lets a changed thread locale take effect at the next conversion.
    // The descriptor stays owned here and is closed once the code set changes, so callers must not
    // keep it.
    iconv_t ToWide() { Refresh(); return toWide_; }
    iconv_t FromWide() { Refresh(); return fromWide_; }

private:
    void Refresh() {
        const char* codeset = CurrentCodeSet();
        if (toWide_ != kNone && codeset_ == codeset) return;
        Close();
        codeset_ = codeset;
        toWide_ = iconv_open(kUtf16, codeset);
        fromWide_ = iconv_open(codeset, kUtf16);
        if (toWide_ == kNone || fromWide_ == kNone) {
            // A code set iconv does not know: treat the locale as ASCII.
            Close();
            // The real name is kept although ASCII is opened, so the next call finds a match
            // instead of trying the unknown code set again.
            codeset_ = codeset;
            toWide_ = iconv_open(kUtf16, "ASCII");
            fromWide_ = iconv_open("ASCII", kUtf16);
        }
    }
    void Close() {
        if (toWide_ != kNone) iconv_close(toWide_);
        if (fromWide_ != kNone) iconv_close(fromWide_);
        toWide_ = fromWide_ = kNone;
    }

    static inline const iconv_t kNone = reinterpret_cast<iconv_t>(-1);
    std::string codeset_;
    iconv_t toWide_ = kNone;
    iconv_t fromWide_ = kNone;
};

// An iconv descriptor carries conversion state, so threads must not share one; their locales may
// differ as well.
thread_local Converters converters;

}  // namespace

void AppendUtf16(WideString& out, char32_t codePoint) {
    if (codePoint < 0x10000) {
        out.push_back(static_cast<char16_t>(codePoint));
        return;
    }
    // U+1F600 leaves 0xF600: the upper ten bits 0x3D give 0xD83D, the lower ten 0x200 give 0xDE00.
    codePoint -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (codePoint >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF)));
}

const char* CurrentCodeSet() { return nl_langinfo(CODESET); }

bool CodeSetIsUtf8() { return std::strcmp(CurrentCodeSet(), "UTF-8") == 0; }

WideString AnsiToWide(std::string_view text) {
    if (CodeSetIsUtf8()) return Utf8ToWide(text);
    iconv_t cd = converters.ToWide();
    // The descriptor is reused, so an earlier text may have left it in a shifted state; this call
    // returns it to the initial one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    WideString out(text.size() + 1, u'\0');  // every code page here is at least one byte per unit
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    std::size_t used = 0;
    while (inLeft > 0) {
        char* outPtr = reinterpret_cast<char*>(out.data() + used);
        std::size_t outLeft = (out.size() - used) * sizeof(char16_t);
        const std::size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        // outLeft is measured back from the end of out, so this is the total number of units
        // filled, not just this round's. It also lets outPtr be recomputed after a resize has
        // moved the buffer.
        used = out.size() - outLeft / sizeof(char16_t);
        if (rc != static_cast<std::size_t>(-1)) break;
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
        } else {
            // EILSEQ or EINVAL: a byte that starts no valid sequence.
            if (used == out.size()) out.resize(out.size() * 2);
            // Only one byte is given up, and conversion resumes at the next, which may itself
            // start a valid character.
            out[used++] = kReplacement;
            ++in;
            --inLeft;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    out.resize(used);
    return out;
}

AnsiString WideToAnsi(std::u16string_view text) {
    if (CodeSetIsUtf8()) return WideToUtf8(text);
    iconv_t cd = converters.FromWide();
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // The size is a first guess that E2BIG doubles. The extra 8 keeps it above zero for empty
    // text, as doubling zero would never make room.
    AnsiString out(text.size() * 2 + 8, '\0');
    char* in = reinterpret_cast<char*>(const_cast<char16_t*>(text.data()));
    std::size_t inLeft = text.size() * sizeof(char16_t);
    std::size_t used = 0;
    while (inLeft > 0) {
        char* outPtr = out.data() + used;
        std::size_t outLeft = out.size() - used;
        const std::size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        used = out.size() - outLeft;
        if (rc != static_cast<std::size_t>(-1)) break;
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
        } else {
            // A character the code page lacks, or a lone surrogate.
            const auto* unit = reinterpret_cast<const char16_t*>(in);
            std::size_t skip = 1;
            // A pair is one character, so it yields one '?' and both units are skipped. The
            // four-byte test comes first so that the second unit is read only if it exists.
            if (inLeft >= 4 && IsSurrogatePairAt(std::u16string_view(unit, 2), 0)) skip = 2;
            if (used == out.size()) out.resize(out.size() * 2);
            out[used++] = '?';
            in += skip * sizeof(char16_t);
            inLeft -= skip * sizeof(char16_t);
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    // Flush any shift state of stateful code pages.
    for (;;) {
        char* outPtr = out.data() + used;
        std::size_t outLeft = out.size() - used;
        const std::size_t rc = iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
        used = out.size() - outLeft;
        if (rc != static_cast<std::size_t>(-1) || errno != E2BIG) break;
        out.resize(out.size() * 2);
    }
    out.resize(used);
    return out;
}

int Utf8SequenceAt(const unsigned char* p, const unsigned char* end, char32_t& cp) {
    const unsigned char b = *p;
    int length;
    char32_t min;
    // C0 and C1 could only start overlong forms and F5 upwards only values above U+10FFFF, so they
    // are refused here along with stray continuation bytes. min is the smallest code point that
    // needs the length: E0 80 80 decodes to 0, below 0x800, and is rejected at the end.
    if (b >= 0xC2 && b <= 0xDF) { length = 2; cp = b & 0x1F; min = 0x80; }
    else if (b >= 0xE0 && b <= 0xEF) { length = 3; cp = b & 0x0F; min = 0x800; }
    else if (b >= 0xF0 && b <= 0xF4) { length = 4; cp = b & 0x07; min = 0x10000; }
    else return 0;
    if (end - p < length) return 0;
    for (int i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || IsSurrogate(cp)) return 0;
    return length;
}

namespace {

// Utf8ToWide, or FileNameToWide when escapeBytes.
WideString DecodeUtf8(std::string_view text, bool escapeBytes) {
    // Most names and values are ASCII: copy those without the decoder.
    std::size_t ascii = 0;
    while (ascii < text.size() && static_cast<unsigned char>(text[ascii]) < 0x80) ++ascii;
    WideString out(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(ascii));
    if (ascii == text.size()) return out;
    // Enough for the whole result: no sequence gives more units than it has bytes, four bytes
    // giving two.
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + ascii;
    const auto* end = reinterpret_cast<const unsigned char*>(text.data()) + text.size();
    while (p < end) {
        const unsigned char b = *p;
        if (b < 0x80) {
            out.push_back(b);
            ++p;
            continue;
        }
        char32_t cp;
        const int length = Utf8SequenceAt(p, end, cp);
        if (length == 0) {
            // Here b is at least 0x80, so 0xE9 becomes U+DCE9. Valid UTF-8 never decodes to a
            // surrogate, so the escape cannot be confused with a real character.
            out.push_back(escapeBytes ? static_cast<char16_t>(0xDC00 + b) : kReplacement);
            ++p;
            continue;
        }
        AppendUtf16(out, cp);
        p += length;
    }
    return out;
}

// WideToUtf8, or WideToFileName when unescapeBytes.
std::string EncodeUtf8(std::u16string_view text, bool unescapeBytes) {
    std::size_t ascii = 0;
    while (ascii < text.size() && text[ascii] < 0x80) ++ascii;
    std::string out(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(ascii));
    if (ascii == text.size()) return out;
    out.reserve(text.size() + 8);
    for (std::size_t i = ascii; i < text.size(); ++i) {
        char32_t cp = text[i];
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
            continue;
        }
        // Pairs must be tested before escapes: in D83D DC80 the second unit is half of U+1F480,
        // not an escaped byte 0x80.
        if (IsSurrogatePairAt(text, i)) {
            cp = CodePointOfPair(text[i], text[i + 1]);
            ++i;
        } else if (unescapeBytes && cp >= 0xDC80 && cp <= 0xDCFF) {
            out.push_back(static_cast<char>(cp - 0xDC00));
            continue;
        } else if (IsSurrogate(cp)) {
            cp = kReplacement;
        }
        // The branches write everything but the last byte, which all lengths share. U+20AC gives
        // E2 and 82 here, then AC.
        if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        }
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    return out;
}

}  // namespace

bool IsUtf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        // Pages are mostly ASCII: eight bytes at a time while they are.
        while (end - p >= 8) {
            std::uint64_t word;
            // memcpy because p may be unaligned for a 64-bit read. The mask finds a high bit in
            // any of the eight bytes, whatever the byte order.
            std::memcpy(&word, p, sizeof word);
            if (word & 0x8080808080808080u) break;
            p += 8;
        }
        // The eight-byte steps can land exactly on end, where *p must not be read.
        if (p == end) break;
        if (*p < 0x80) {
            ++p;
            continue;
        }
        char32_t cp;
        const int length = Utf8SequenceAt(p, end, cp);
        if (length == 0) return false;
        p += length;
    }
    return true;
}

WideString Utf8ToWide(std::string_view text) { return DecodeUtf8(text, false); }
std::string WideToUtf8(std::u16string_view text) { return EncodeUtf8(text, false); }
WideString FileNameToWide(std::string_view name) { return DecodeUtf8(name, true); }
std::string WideToFileName(std::u16string_view name) { return EncodeUtf8(name, true); }
