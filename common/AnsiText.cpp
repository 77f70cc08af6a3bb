/*
 * Converts and tidies the program's Windows-1252 text: lower-casing, trimming, SQL quoting, and
 * conversion between Windows-1252, UTF-8 and UTF-16 with a byte-order mark. The table kHigh serves
 * both directions: Win1252ToUtf8 indexes it by byte, and Utf8ToWin1252 searches it by code point.
 * DecodeUtf8 is the validator behind IsUtf8 and Utf8ToWin1252, and AppendUtf8 is the encoder
 * behind Win1252ToUtf8 and TextFileAsUtf8. DisplayUtf8 and TextFileAsUtf8 fall back on
 * Win1252ToUtf8 for the text they show or read.
 */
#include "common/AnsiText.h"

#include <array>
#include <cstdint>

namespace cep {

namespace {

// Unicode code points of Windows-1252 bytes 0x80-0x9F; 0 where the code page
// has no character.
constexpr std::array<char32_t, 32> kHigh = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Works on one byte: capitals in A-Z and in 0xC0-0xDE lie 32 below their small letters, except
// 0xD7, which has no small form; the four capitals in 0x80-0x9F are mapped one by one, and every
// other byte is returned unchanged.
unsigned char AnsiLower(unsigned char c) {
    if (c >= 'A' && c <= 'Z')
        return static_cast<unsigned char>(c + 32);
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return static_cast<unsigned char>(c + 32);
    switch (c) {
        case 0x8A:
            return 0x9A;  // Š
        case 0x8C:
            return 0x9C;  // Œ
        case 0x8E:
            return 0x9E;  // Ž
        case 0x9F:
            return 0xFF;  // Ÿ
        default:
            return c;
    }
}

// Picks one, two or three bytes by the size of cp, with the lead byte carrying the top bits; for
// example, U+20AC gives 0xE2, 0x82, 0xAC.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Decodes one well-formed UTF-8 sequence at the start of `text`: its code
// point and length, or a length of 0 when the bytes are no such sequence
// (bad or missing continuation bytes, overlong forms, surrogates, values
// beyond U+10FFFF).
std::size_t DecodeUtf8(std::string_view text, char32_t& cp) {
    // Callers pass a non-empty view, since text[0] is read without a check.
    const unsigned char c = static_cast<unsigned char>(text[0]);
    std::size_t length;
    char32_t minimum;
    // The lead byte's high bits give the sequence length and leave its payload bits in cp; minimum
    // is the smallest value that needs that length, so an overlong encoding fails the check after
    // the loop.
    if (c < 0x80) {
        cp = c;
        return 1;
    } else if ((c & 0xE0) == 0xC0) {
        cp = c & 0x1F, length = 2, minimum = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        cp = c & 0x0F, length = 3, minimum = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        cp = c & 0x07, length = 4, minimum = 0x10000;
    } else {
        // A continuation byte (10xxxxxx) or a byte of 0xF8 and above begins no sequence.
        return 0;
    }
    if (text.size() < length)
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned char cc = static_cast<unsigned char>(text[k]);
        if ((cc & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits; for example, C3 A9 gives (0x03 << 6) | 0x29 =
        // 0xE9, which is at least 0x80 and is therefore accepted.
        cp = (cp << 6) | (cc & 0x3F);
    }
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return length;
}

}  // namespace

std::string AnsiLowerCase(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        c = static_cast<char>(AnsiLower(static_cast<unsigned char>(c)));
    return lower;
}

// Bytes 0x80 and above stay as they are, unlike in AnsiLowerCase.
std::string AsciiLowerCase(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return lower;
}

std::string RightTrimmed(std::string text) {
    // Only blanks are removed; tabs and other control characters stay.
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// The result is a view into the caller's text and is valid only while that text lives; a text of
// nothing but such characters gives an empty view.
std::string_view TrimControl(std::string_view text) {
    std::size_t first = 0, last = text.size();
    while (first < last && static_cast<unsigned char>(text[first]) <= 32)
        ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= 32)
        --last;
    return text.substr(first, last - first);
}

std::string QuoteSql(std::string_view text) {
    std::string quoted;
    // The reservation covers the two quotes; each doubled quote may grow the string further, so
    // it's becomes 'it''s'.
    quoted.reserve(text.size() + 2);
    quoted += '\'';
    for (char c : text) {
        if (c == '\'')
            quoted += '\'';
        quoted += c;
    }
    quoted += '\'';
    return quoted;
}

std::string DisplayUtf8(std::string_view text) {
    std::string utf8 = Win1252ToUtf8(text);
    std::string shown;
    shown.reserve(utf8.size());
    // '\r' is byte 0x0D in both encodings and never appears inside a multibyte sequence, so
    // scanning after the conversion finds the same line breaks; "a\r\nb" and "a\rb" both give
    // "a\nb".
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if (utf8[i] != '\r')
            shown += utf8[i];
        else if (i + 1 == utf8.size() || utf8[i + 1] != '\n')
            shown += '\n';  // a "\r\n" keeps its "\n" only
    }
    return shown;
}

std::string Win1252ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Bytes 0xA0-0xFF equal their Unicode code points, so they are encoded directly, and 0xE9
    // gives C3 A9; only 0x80-0x9F go through kHigh, whose zeros become U+FFFD.
    for (char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x80)
            out += ch;
        else if (c < 0xA0)
            AppendUtf8(out, kHigh[c - 0x80] ? kHigh[c - 0x80] : 0xFFFD);
        else
            AppendUtf8(out, c);
    }
    return out;
}

bool IsUtf8(std::string_view text) {
    // Steps over each sequence by its length, and the first byte that starts no well-formed
    // sequence ends the check; an empty text counts as UTF-8.
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp;
        const std::size_t length = DecodeUtf8(text.substr(i), cp);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

std::string TextFileAsUtf8(std::string_view bytes) {
    // substr clamps to the text's size, so a text shorter than a mark never matches it.
    const auto starts = [&](std::string_view mark) { return bytes.substr(0, mark.size()) == mark; };
    if (starts("\xFF\xFE") || starts("\xFE\xFF")) {
        // UTF-16 with its byte-order mark, as Windows' Notepad saves "Unicode".
        const bool little = bytes[0] == '\xFF';
        std::string out;
        out.reserve(bytes.size());
        const auto unit = [&](std::size_t at) {
            const auto a = static_cast<unsigned char>(bytes[at]);
            const auto b = static_cast<unsigned char>(bytes[at + 1]);
            // Joins the two bytes in the marked order; bytes 0x41 0x00 give 0x0041 when
            // little-endian.
            return static_cast<char32_t>(little ? a | b << 8 : a << 8 | b);
        };
        // Starts after the two-byte mark; a last odd byte is never read, because i + 1 must lie
        // inside the text.
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
            char32_t cp = unit(i);
            if (cp >= 0xD800 && cp < 0xDC00 && i + 3 < bytes.size()) {
                const char32_t low = unit(i + 2);
                if (low >= 0xDC00 && low < 0xE000) {
                    // A high surrogate followed by a low one makes one code point: D83D DE00 gives
                    // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and the low unit is skipped.
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    i += 2;
                }
            }
            // A surrogate left without its partner becomes U+FFFD.
            AppendUtf8(out, cp >= 0xD800 && cp < 0xE000 ? 0xFFFD : cp);
        }
        return out;
    }
    // The UTF-8 mark is removed before the check; a text that is not well-formed UTF-8 is read as
    // Windows-1252.
    if (starts("\xEF\xBB\xBF"))
        bytes.remove_prefix(3);
    if (IsUtf8(bytes))
        return std::string(bytes);
    return Win1252ToUtf8(bytes);
}

std::string Utf8ToWin1252(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp;
        const std::size_t length = DecodeUtf8(text.substr(i), cp);
        if (length == 0) {
            // Each byte that belongs to no well-formed sequence stands for one
            // unknown character.
            out += '?';
            ++i;
            continue;
        }
        i += length;
        // Code points below 0x80 and from 0xA0 to 0xFF are the same byte in Windows-1252.
        if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
            out += static_cast<char>(cp);
            continue;
        }
        // Any other code point is looked up in kHigh, and its index plus 0x80 becomes the byte;
        // U+20AC is at index 0 and gives 0x80, and '?' stays when there is no match.
        char mapped = '?';
        for (std::size_t k = 0; k < kHigh.size(); ++k)
            if (kHigh[k] != 0 && kHigh[k] == cp)
                mapped = static_cast<char>(0x80 + k);
        out += mapped;
    }
    return out;
}

}  // namespace cep
