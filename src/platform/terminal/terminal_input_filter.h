#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstring>

namespace zl {

// Cleans a program's output before libvterm 0.1.4 reads it, so that no output
// can reach four faults of that version:
// - device control strings (ESC P ... ST) are dropped. The terminal answers
//   none of them, and libvterm formats its reply to an unknown setting
//   request with a mismatched printf argument.
// - C1 control characters written as UTF-8 (U+0080 to U+009F) are dropped,
//   also with controls or escapes between their two bytes (libvterm's
//   decoder joins them across those). libvterm gives them a width of -1: the
//   cursor walks off the left edge, and a tab stop set there is written
//   outside libvterm's table.
// - REP (CSI n b, repeat the last character) is taken out and handed to
//   `repeat`: libvterm loops for ever when the last character had no width
//   (a lone combining mark, or nothing printed yet).
// - control sequences with more than 16 arguments are dropped: libvterm
//   writes the 17th past the end of its argument array.
//
// It reads escapes the way libvterm does: after ESC, libvterm skips bytes of
// 0x80 and above, NUL and DEL, carries out C0 controls and collects
// intermediates, until the byte that ends the escape; and ESC [ starts a
// control sequence, ESC P a control string, whatever came between.
// It works across chunk boundaries: an escape or a 0xC2 lead byte waits for
// the bytes that decide it, and a control sequence for its final byte.
class TerminalInputFilter {
public:
    // A control sequence longer than this is no real one; it is dropped.
    static constexpr qsizetype kMaxSequence = 256;
    // libvterm keeps 16 arguments and writes past its array on the 17th; a
    // sequence with this many separators is dropped.
    static constexpr int kMaxSeparators = 16;
    // Intermediates kept of an escape (libvterm keeps fewer).
    static constexpr qsizetype kMaxIntermediates = 16;

    // Calls pass(QByteArrayView) for each run of bytes that is kept and
    // repeat(int count) for each REP, in their order.
    template <typename Pass, typename Repeat> void feed(QByteArrayView bytes, Pass &&pass, Repeat &&repeat)
    {
        const char *p = bytes.data();
        const char *const end = p + bytes.size();
        const char *run = p;
        const char *nextEsc = nullptr;
        const char *nextLead = nullptr;
        auto find = [end](const char *from, char c, const char *&cached) {
            if (!cached || cached < from) {
                const void *hit = std::memchr(from, c, std::size_t(end - from));
                cached = hit ? static_cast<const char *>(hit) : end;
            }
            return cached;
        };
        while (p < end) {
            switch (m_state) {
            case State::Text: {
                if (m_leadHeld) {
                    // libvterm's UTF-8 decoder keeps a lead byte through controls
                    // and escapes; the next text byte decides.
                    const char *q = p;
                    while (q < end && ((static_cast<unsigned char>(*q) < 0x20 && *q != 0x1b) || *q == 0x7f))
                        ++q;
                    if (q == end) {
                        p = end;
                        break;
                    }
                    if (*q != 0x1b) {
                        keep(pass, run, q);
                        m_leadHeld = false;
                        if (isC1Trail(*q)) {
                            p = run = q + 1;
                        } else {
                            pass(QByteArrayView("\xc2", 1));
                            p = run = q;
                        }
                        break;
                    }
                    p = q;
                }
                const char *esc = find(p, '\x1b', nextEsc);
                const char *lead = find(p, '\xc2', nextLead);
                const char *at = esc < lead ? esc : lead;
                if (at == end) {
                    p = end;
                } else if (at == lead) {
                    const unsigned char next = at + 1 < end ? static_cast<unsigned char>(at[1]) : 0;
                    if (at + 1 < end && isC1Trail(char(next))) {
                        keep(pass, run, at);
                        p = run = at + 2;
                    } else if (at + 1 == end || next < 0x20 || next == 0x7f) {
                        keep(pass, run, at);
                        p = run = at + 1;
                        m_leadHeld = true;
                    } else {
                        p = at + 1;
                    }
                } else if (at + 1 < end && at[1] == '[') {
                    p = fastSequence(at, end, run, pass, repeat);
                } else {
                    keep(pass, run, at);
                    p = run = at + 1;
                    startEscape();
                }
                break;
            }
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

    static bool isC1Trail(char c)
    {
        return static_cast<unsigned char>(c) >= 0x80 && static_cast<unsigned char>(c) <= 0x9F;
    }
    static bool isParameter(char c)
    {
        return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) <= 0x3F;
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

    // ESC [ at `at`, with its final byte in this chunk in the common case: it
    // stays in the run unless it is REP or has too many arguments. Returns
    // where reading goes on.
    template <typename Pass, typename Repeat>
    const char *fastSequence(const char *at, const char *end, const char *&run, Pass &pass, Repeat &repeat)
    {
        const char *q = at + 2;
        int separators = 0;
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
            // An escape of its own: libvterm reads it.
            m_escape += char(c);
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
    bool m_leadHeld = false;   // a 0xC2 not passed on yet
    QByteArray m_escape;       // ESC and its intermediates, not passed on yet
    QByteArray m_sequence;
    int m_separators = 0;
    bool m_dropping = false;
};

} // namespace zl
