#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace zl {

// Cleans a program's output before libvterm 0.1.4 reads it, so that no output
// can reach five faults of that version:
// - device control strings (ESC P ... ST) are dropped. The terminal answers
//   none of them, and libvterm formats its reply to an unknown setting
//   request with a mismatched printf argument.
// - C1 control characters written as UTF-8 (U+0080 to U+009F) are dropped.
//   libvterm gives them a width of -1: the cursor walks off the left edge,
//   and a tab stop set there is written outside libvterm's table.
// - REP (CSI n b, repeat the last character) is taken out and handed to
//   `repeat`: libvterm loops for ever when the last character had no width
//   (a lone combining mark, or nothing printed yet).
// - control sequences with more than 16 arguments are dropped: libvterm
//   writes the 17th past the end of its argument array.
// - double-width and double-height lines (ESC # 3, 4, 6) are dropped on a
//   screen of one column: libvterm halves the row to no column at all and
//   then puts the cursor in column -1.
//
// Text reaches libvterm as whole, well-formed UTF-8 characters only: the
// filter decodes it itself, holds a character until its last byte, and puts
// U+FFFD where the bytes form none, as libvterm would show them. So libvterm's
// decoder never holds a partial character that the bytes dropped here could
// complete into a C1 control. As in libvterm, a character's bytes may have
// controls and escapes between them; those are carried out first.
//
// It reads escapes the way libvterm does: after ESC, libvterm skips bytes of
// 0x80 and above, NUL and DEL, carries out C0 controls and collects
// intermediates, until the byte that ends the escape; and ESC [ starts a
// control sequence, ESC P a control string, whatever came between.
// It works across chunk boundaries: an escape waits for the byte that ends
// it, a control sequence for its final byte, a character for its last byte.
class TerminalInputFilter {
public:
    // A control sequence longer than this is no real one; it is dropped.
    static constexpr qsizetype kMaxSequence = 256;
    // libvterm keeps 16 arguments and writes past its array on the 17th; a
    // sequence with this many separators is dropped.
    static constexpr int kMaxSeparators = 16;
    // Intermediates kept of an escape (libvterm keeps fewer).
    static constexpr qsizetype kMaxIntermediates = 16;

    // The screen's width: double-width lines need two columns.
    void setColumns(int columns) { m_columns = columns; }

    // Calls pass(QByteArrayView) for each run of bytes that is kept and
    // repeat(int count) for each REP, in their order.
    template <typename Pass, typename Repeat> void feed(QByteArrayView bytes, Pass &&pass, Repeat &&repeat)
    {
        const char *p = bytes.data();
        const char *const end = p + bytes.size();
        const char *run = p;
        while (p < end) {
            switch (m_state) {
            case State::Text:
                p = readText(p, end, run, pass, repeat);
                break;
            case State::Esc:
                p = run = readEscape(p, pass);
                break;
            case State::Csi:
                p = run = readSequence(p, end, pass, repeat);
                break;
            case State::Dcs:
                p = run = readString(p, end, pass);
                break;
            case State::DcsEsc:
                if (*p == '\\') {
                    p = run = p + 1;
                    m_state = State::Text;
                } else {
                    // Any other escape cancels the string and is read as an escape.
                    startEscape();
                }
                break;
            }
        }
        if (m_state == State::Text)
            keep(pass, run, end);
    }

private:
    enum class State { Text, Esc, Csi, Dcs, DcsEsc };

    static bool isParameter(char c)
    {
        return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) <= 0x3F;
    }
    // True when each of the eight bytes at p lies in 0x20..0x7E.
    static bool isPrintableAscii8(const char *p)
    {
        std::uint64_t x;
        std::memcpy(&x, p, 8);
        constexpr std::uint64_t ones = 0x0101010101010101ULL;
        constexpr std::uint64_t highs = 0x8080808080808080ULL;
        if (x & highs)
            return false;
        // With every byte below 0x80, a byte below 0x20 borrows into its own
        // high bit when 0x20 is taken from it, and so does 0x7F once it is
        // turned into 0 by the XOR.
        const std::uint64_t below = (x - ones * 0x20) & highs;
        const std::uint64_t y = x ^ (ones * 0x7f);
        const std::uint64_t del = (y - ones) & ~y & highs;
        return (below | del) == 0;
    }
    // Where the next byte the filter has to look at lies, from p: ESC or a
    // byte of 0x80 and above. Everything else (printable ASCII, C0 controls,
    // DEL) is kept as it is while no character is being read.
    static const char *skipPlain(const char *p, const char *end)
    {
#if defined(__SSE2__) || defined(_M_X64)
        const __m128i esc = _mm_set1_epi8(0x1b);
        while (end - p >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            const unsigned mask = unsigned(_mm_movemask_epi8(v) | _mm_movemask_epi8(_mm_cmpeq_epi8(v, esc)));
            if (mask) {
#if defined(_MSC_VER) && !defined(__clang__)
                unsigned long first;
                _BitScanForward(&first, mask);
                return p + first;
#else
                return p + __builtin_ctz(mask);
#endif
            }
            p += 16;
        }
#else
        while (end - p >= 8 && isPrintableAscii8(p))
            p += 8;
#endif
        while (p < end && static_cast<unsigned char>(*p) < 0x80 && *p != 0x1b)
            ++p;
        return p;
    }

    // The length of the UTF-8 character at p when it is whole in [p, end),
    // well-formed, and no C1 control; 0 for anything else, which the byte
    // by byte reading below then handles.
    static int wholeCharacterAt(const char *p, const char *end)
    {
        const auto byte = [p](int i) { return static_cast<unsigned char>(p[i]); };
        const auto continuation = [&](int i) { return (byte(i) & 0xc0) == 0x80; };
        const unsigned char c = byte(0);
        char32_t code = 0;
        int length = 0;
        if (c >= 0xc2 && c <= 0xdf) {
            if (end - p < 2 || !continuation(1))
                return 0;
            code = char32_t(c & 0x1f) << 6 | (byte(1) & 0x3f);
            if (code <= 0x9f)
                return 0;   // C1
            length = 2;
        } else if (c >= 0xe0 && c <= 0xef) {
            if (end - p < 3 || !continuation(1) || !continuation(2))
                return 0;
            code = char32_t(c & 0x0f) << 12 | char32_t(byte(1) & 0x3f) << 6 | (byte(2) & 0x3f);
            if (code < 0x800 || (code >= 0xd800 && code <= 0xdfff) || code == 0xfffe || code == 0xffff)
                return 0;
            length = 3;
        } else if (c >= 0xf0 && c <= 0xf4) {
            if (end - p < 4 || !continuation(1) || !continuation(2) || !continuation(3))
                return 0;
            code = char32_t(c & 0x07) << 18 | char32_t(byte(1) & 0x3f) << 12 | char32_t(byte(2) & 0x3f) << 6
                | (byte(3) & 0x3f);
            if (code < 0x10000 || code > 0x10ffff)
                return 0;
            length = 4;
        }
        return length;
    }

    // The set bits of a 16-bit mask, in a few instructions: std::popcount is a
    // library call on the baseline x86-64 target, which has no POPCNT.
    static int bitCount16(unsigned x)
    {
        x = x - ((x >> 1) & 0x5555u);
        x = (x & 0x3333u) + ((x >> 2) & 0x3333u);
        x = (x + (x >> 4)) & 0x0f0fu;
        return int((x + (x >> 8)) & 0x1fu);
    }

    static bool isFinal(char c)
    {
        return static_cast<unsigned char>(c) >= 0x40 && static_cast<unsigned char>(c) <= 0x7E;
    }
    template <typename Pass> static void keep(Pass &pass, const char *from, const char *to)
    {
        if (to > from)
            pass(QByteArrayView(from, to - from));
    }

    static constexpr char kReplacement[] = "\xef\xbf\xbd";   // U+FFFD

    // Reads text up to the end of the chunk or an escape. A character whose
    // bytes all lie in the run stays there; one cut by a control, an escape
    // or the chunk's end is held in m_char and passed on once it is whole.
    template <typename Pass, typename Repeat>
    const char *readText(const char *p, const char *end, const char *&run, Pass &pass, Repeat &repeat)
    {
        // Where the character being read starts in the run; null when it is held.
        const char *charStart = nullptr;
        const auto holdCharacter = [&](const char *at) {
            if (!charStart)
                return;
            keep(pass, run, charStart);
            m_char.append(charStart, at - charStart);
            charStart = nullptr;
            run = at;
        };
        // U+FFFD in place of what lies between the run and `at`.
        const auto replaceUpTo = [&](const char *at) {
            keep(pass, run, at);
            pass(QByteArrayView(kReplacement, 3));
        };
        // A character cut short by the byte at `at`.
        const auto replaceCharacter = [&](const char *at) {
            holdCharacter(at);
            replaceUpTo(at);
            m_char.clear();
            m_needed = 0;
            run = at;
        };
        while (p < end) {
            if (!m_needed) {
                // The common case, text between characters: plain bytes and
                // whole characters stay in the run as they are.
                p = skipPlain(p, end);
                if (p == end)
                    break;
                if (const int length = wholeCharacterAt(p, end)) {
                    p += length;
                    continue;
                }
            }
            const unsigned char c = static_cast<unsigned char>(*p);
            if (c < 0x80 && c >= 0x20 && c != 0x7f) {
                if (m_needed)
                    replaceCharacter(p);
                // Printable ASCII runs are the common case: eight bytes at a
                // time while none of them is a control, DEL or above 0x7F.
                ++p;
                while (end - p >= 8 && isPrintableAscii8(p))
                    p += 8;
                while (p < end && static_cast<unsigned char>(*p) >= 0x20 && static_cast<unsigned char>(*p) < 0x7f)
                    ++p;
            } else if (c == 0x1b) {
                holdCharacter(p);
                if (p + 1 < end && p[1] == '[')
                    return fastSequence(p, end, run, pass, repeat);
                keep(pass, run, p);
                run = p + 1;
                startEscape();
                return p + 1;
            } else if (c < 0x80) {
                // C0 controls and DEL take effect between a character's bytes.
                holdCharacter(p);
                ++p;
            } else if (c < 0xc0) {
                if (!m_needed) {
                    replaceUpTo(p);   // a continuation byte with no lead
                    run = ++p;
                    continue;
                }
                m_code = m_code << 6 | (c & 0x3f);
                if (!charStart) {
                    keep(pass, run, p);
                    m_char += char(c);
                    run = p + 1;
                }
                ++p;
                if (--m_needed)
                    continue;
                const Decoded decoded = decode();
                if (charStart && decoded == Decoded::Whole) {
                    charStart = nullptr;   // already in the run
                    continue;
                }
                holdCharacter(p);
                if (decoded == Decoded::Whole)
                    pass(QByteArrayView(m_char));
                else if (decoded == Decoded::Invalid)
                    pass(QByteArrayView(kReplacement, 3));
                m_char.clear();
                run = p;
            } else {
                if (m_needed)
                    replaceCharacter(p);
                if (c >= 0xf8) {
                    replaceUpTo(p);   // no lead byte of UTF-8
                    run = ++p;
                    continue;
                }
                m_length = c < 0xe0 ? 2 : c < 0xf0 ? 3 : 4;
                m_needed = m_length - 1;
                m_code = c & (0x7f >> m_length);
                charStart = p++;
            }
        }
        holdCharacter(end);
        return end;
    }

    enum class Decoded { Whole, Invalid, C1 };

    // What the character just completed is: overlong forms, surrogates and
    // code points past U+10FFFF are invalid, as libvterm reads them.
    Decoded decode() const
    {
        const char32_t least = m_length == 2 ? 0x80 : m_length == 3 ? 0x800 : 0x10000;
        if (m_code < least || m_code > 0x10ffff || (m_code >= 0xd800 && m_code <= 0xdfff) || m_code == 0xfffe ||
            m_code == 0xffff)
            return Decoded::Invalid;
        return m_code <= 0x9f ? Decoded::C1 : Decoded::Whole;
    }

    // ESC [ at `at`, with its final byte in this chunk in the common case: it
    // stays in the run unless it is REP or has too many arguments. Returns
    // where reading goes on.
    template <typename Pass, typename Repeat>
    const char *fastSequence(const char *at, const char *end, const char *&run, Pass &pass, Repeat &repeat)
    {
        const char *q = at + 2;
        int separators = 0;
#if defined(__SSE2__) || defined(_M_X64)
        // Parameters sixteen bytes at a time: where the first byte outside
        // 0x20..0x3F lies, and how many separators come before it.
        while (end - q >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(q));
            const __m128i above = _mm_and_si128(_mm_sub_epi8(v, _mm_set1_epi8(0x20)), _mm_set1_epi8(char(0xe0)));
            const unsigned other = ~unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(above, _mm_setzero_si128()))) & 0xffffu;
            const unsigned seps = unsigned(_mm_movemask_epi8(
                _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(';')), _mm_cmpeq_epi8(v, _mm_set1_epi8(':')))));
            if (other) {
                const int first = std::countr_zero(other);
                separators += bitCount16(seps & ((1u << first) - 1));
                q += first;
                break;
            }
            separators += bitCount16(seps);
            q += 16;
        }
#endif
        while (q < end && isParameter(*q)) {
            separators += *q == ';' || *q == ':';
            ++q;
        }
        int count = 0;
        if (q < end && isFinal(*q) && separators < kMaxSeparators && q - at <= kMaxSequence) {
            if (*q == 'b' && isRepeat(QByteArrayView(at + 2, q - (at + 2)), count)) {
                keep(pass, run, at);
                repeat(count);
                run = q + 1;
            }
            return q + 1;
        }
        keep(pass, run, at);
        startSequence();
        return run = at + 2;
    }

    // After an ESC not yet passed on (with its intermediates in m_escape):
    // returns where reading goes on.
    template <typename Pass> const char *readEscape(const char *p, Pass &pass)
    {
        const unsigned char c = static_cast<unsigned char>(*p);
        // libvterm 0.1.4 turns ESC and a byte of 0x40..0x5F into the C1
        // control even after intermediates: ESC # [ starts a sequence.
        if (c == '[') {
            startSequence();
            return p + 1;
        }
        if (c == 'P') {
            m_state = State::Dcs;
            return p + 1;
        }
        if (c >= 0x20 && c <= 0x2F) {
            if (m_escape.size() < kMaxIntermediates)
                m_escape += char(c);
            return p + 1;
        }
        if (c >= 0x30 && c <= 0x7E) {
            // An escape of its own: libvterm reads it, in a run of its own.
            m_escape += char(c);
            const bool doubleLine = m_escape.size() == 3 && m_escape[1] == '#' && (c == '3' || c == '4' || c == '6');
            if (!doubleLine || m_columns >= 2)
                pass(QByteArrayView(m_escape));
            m_state = State::Text;
            return p + 1;
        }
        if (c == 0x18 || c == 0x1a) {
            m_state = State::Text;   // CAN and SUB cancel the escape
        } else if (c == 0x1b) {
            startEscape();           // a further ESC starts it again
        } else if (c != 0x00 && c < 0x20) {
            pass(QByteArrayView(p, 1));   // C0 controls are carried out meanwhile
        }
        // NUL, DEL and high bytes are skipped.
        return p + 1;
    }

    void startEscape()
    {
        m_state = State::Esc;
        m_escape = QByteArrayLiteral("\x1b");
    }

    void startSequence()
    {
        m_state = State::Csi;
        m_sequence = QByteArrayLiteral("\x1b[");
        m_separators = 0;
        m_dropping = false;
    }

    void endSequence()
    {
        m_sequence.clear();
        m_separators = 0;
        m_dropping = false;
        m_state = State::Text;
    }

    // Collects a control sequence up to its final byte; returns where reading stopped.
    template <typename Pass, typename Repeat>
    const char *readSequence(const char *p, const char *end, Pass &pass, Repeat &repeat)
    {
        for (; p < end; ++p) {
            const unsigned char c = static_cast<unsigned char>(*p);
            if (isParameter(char(c))) {
                if (m_dropping)
                    continue;
                m_sequence += char(c);
                m_separators += c == ';' || c == ':';
                // Too long, or too many arguments: the rest is read and dropped.
                m_dropping = m_sequence.size() > kMaxSequence || m_separators >= kMaxSeparators;
            } else if (isFinal(char(c))) {
                m_sequence += char(c);
                int count = 0;
                if (!m_dropping) {
                    if (c == 'b' && isRepeat(QByteArrayView(m_sequence).sliced(2, m_sequence.size() - 3), count))
                        repeat(count);
                    else
                        pass(QByteArrayView(m_sequence));
                }
                endSequence();
                return p + 1;
            } else if (c == 0x1b) {
                // ESC cuts the sequence off and starts an escape.
                endSequence();
                startEscape();
                return p + 1;
            } else if (c == 0x18 || c == 0x1a || c >= 0x80) {
                // Cancelled, or not a sequence (libvterm drops that byte too).
                endSequence();
                return p + 1;
            } else if (c != 0x7F && c != 0x00) {
                // Other controls take effect inside a sequence.
                pass(QByteArrayView(p, 1));
            }
        }
        return p;
    }

    // Skips a device control string; returns where reading stopped.
    template <typename Pass> const char *readString(const char *p, const char *end, Pass &pass)
    {
        for (; p < end; ++p) {
            const unsigned char c = static_cast<unsigned char>(*p);
            if (c == 0x1b) {
                m_state = State::DcsEsc;   // ST, or an escape that cancels the string
                return p + 1;
            }
            if (c == 0x07 || c == 0x18 || c == 0x1a) {
                m_state = State::Text;     // BEL ends it as libvterm reads it; CAN and SUB cancel it
                return p + 1;
            }
            if (c < 0x20 && c != 0x00)
                pass(QByteArrayView(p, 1));   // C0 controls are carried out meanwhile
        }
        return p;
    }

    // The parameters of CSI ... b: REP when they are digits and separators
    // only (no leader, no intermediate). The count is the first parameter.
    static bool isRepeat(QByteArrayView params, int &count)
    {
        long long n = 0;
        bool seenSeparator = false;
        for (const char c : params) {
            if (c >= '0' && c <= '9') {
                if (!seenSeparator && n < 1'000'000)
                    n = n * 10 + (c - '0');
            } else if (c == ';' || c == ':') {
                seenSeparator = true;
            } else {
                return false;
            }
        }
        count = n == 0 ? 1 : int(n);
        return true;
    }

    State m_state = State::Text;
    int m_columns = 80;
    // The character being read: its bytes held so far, how many are still
    // to come, its length and its code point so far.
    QByteArray m_char;
    int m_needed = 0;
    int m_length = 0;
    char32_t m_code = 0;
    QByteArray m_escape;       // ESC and its intermediates, not passed on yet
    QByteArray m_sequence;
    int m_separators = 0;
    bool m_dropping = false;
};

} // namespace zl
