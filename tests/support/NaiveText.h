/*
 * Keeps a text as one plain string and splits it at each CR LF afresh on every call, so an edit
 * cannot leave a stale index behind. expectSameModel() holds a ReportText against it: first the
 * whole text and the counts, then the starts of pieces forwards and backwards, then the piece
 * found for an offset. A failed ASSERT ends only that function, not the test calling it.
 */
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "report/ReportText.h"

namespace brantel::testing {

// The line model written the slow, obvious way, to check the indexed one against.
struct NaiveText {
    std::string s;

    // Never empty: n pairs give n + 1 pieces, so "" gives one empty piece and "a\r\n" gives "a"
    // and "". lineCount() relies on this when it calls back().
    std::vector<std::string> pieces() const {
        std::vector<std::string> out;
        std::size_t from = 0;
        for (;;) {
            const std::size_t pair = s.find("\r\n", from);
            if (pair == std::string::npos) {
                out.push_back(s.substr(from));
                return out;
            }
            out.push_back(s.substr(from, pair - from));
            from = pair + 2;
        }
    }
    std::size_t lineCount() const {
        const auto p = pieces();
        // An empty last piece is no line: "a\r\n" has two pieces but one line, "" has none.
        return p.size() - (p.back().empty() ? 1 : 0);
    }
    // Needs i below pieces().size(): past the last pair find() gives npos, and npos + 2 wraps to
    // 1.
    std::size_t pieceStart(std::size_t i) const {
        std::size_t from = 0;
        for (std::size_t k = 0; k < i; ++k) from = s.find("\r\n", from) + 2;
        return from;
    }
    void replace(std::size_t i, const std::string& text) {
        const auto p = pieces();
        if (i >= p.size()) return;
        s.replace(pieceStart(i), p[i].size(), text);
    }
    void remove(std::size_t i) {
        const auto p = pieces();
        if (i >= p.size()) return;
        const std::size_t start = pieceStart(i);
        // The last piece has no CR LF of its own, so the one before it stays: removing piece 1 of
        // "a\r\nb" leaves "a\r\n".
        s.erase(start, i + 1 < p.size() ? p[i].size() + 2 : p[i].size());
    }
    void add(const std::string& entry) {
        // The text keeps its way of ending: "a\r\n" plus "b" gives "a\r\nb\r\n", while "a" plus
        // "b" gives "a\r\nb".
        const bool endsInPair = s.empty() || (s.size() >= 2 && s.compare(s.size() - 2, 2, "\r\n") == 0);
        s += endsInPair ? entry + "\r\n" : "\r\n" + entry;
    }
};

inline void expectSameModel(const ReportText& text, const NaiveText& naive) {
    ASSERT_EQ(std::string(text.WholeText()), naive.s);
    const auto pieces = naive.pieces();
    ASSERT_EQ(text.pieceCount(), pieces.size());
    ASSERT_EQ(text.LineCount(), naive.lineCount());
    std::uint64_t start = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        ASSERT_EQ(std::string(text.lineText(i)), pieces[i]) << "piece " << i;
        ASSERT_EQ(text.lineStart(i), start) << "piece " << i;
        start += pieces[i].size() + 2;
    }
    // Backwards too: lookups that cannot continue from the previous one.
    for (std::size_t i = pieces.size(); i-- > 0;) {
        // The forward loop left start 2 past the text's end; taking off the same sums brings it
        // back to 0, where the next loop begins.
        start -= pieces[i].size() + 2;
        ASSERT_EQ(text.lineStart(i), start) << "piece " << i << " looked up backwards";
        ASSERT_EQ(text.lineLength(i), pieces[i].size()) << "piece " << i << " looked up backwards";
    }
    // Offsets at and around each start: the CR LF before a start belongs to
    // the piece before it.
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        ASSERT_EQ(text.lineOfOffset(start), i) << "start of piece " << i;
        ASSERT_EQ(text.lineOfOffset(start + pieces[i].size()), i) << "end of piece " << i;
        if (i > 0) {
            ASSERT_EQ(text.lineOfOffset(start - 1), i - 1) << "LF before piece " << i;
            ASSERT_EQ(text.lineOfOffset(start - 2), i - 1) << "CR before piece " << i;
        }
        ASSERT_EQ(text.lineOfOffset(start + pieces[i].size() / 2), i) << "middle of piece " << i;
        start += pieces[i].size() + 2;
    }
    ASSERT_EQ(text.lineOfOffset(naive.s.size() + 1), pieces.size() - 1) << "past the end";
    std::size_t longest = 0;
    for (const auto& piece : pieces) longest = std::max(longest, piece.size());
    ASSERT_EQ(text.longestLineLength(), longest);
}

}  // namespace brantel::testing
