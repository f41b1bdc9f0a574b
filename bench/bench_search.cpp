// Search Again on a huge report: the time of one case-insensitive step whose
// match lies at the very end, against plain scans of the same buffer.
//   bench_search FILE     (FILE: a large generated collision file)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "report/CollisionLoader.h"
#include "report/Search.h"
#include "support/TestLoadHost.h"

namespace {

double bestSeconds(int runs, const std::function<void()>& work) {
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_search FILE\n");
        return 64;
    }
    brantel::Session session;
    brantel::testing::TestLoadHost host;
    const auto loadStart = std::chrono::steady_clock::now();
    brantel::LoadCollisionFile(session, argv[1], host);
    const std::chrono::duration<double> loadTime = std::chrono::steady_clock::now() - loadStart;
    // The match: a line appended after everything else.
    session.report.AddLine("Needle At The End 0.1234567");
    // A copy for the plain scans: the report keeps its element lines by reference.
    const std::string whole = session.report.WholeText();
    const std::string_view text = whole;
    std::printf("report: %.1f MB, %zu lines, %.1f MB of them kept by reference (loaded in %.2f s)\n",
                static_cast<double>(text.size()) / 1e6, session.report.LineCount(),
                static_cast<double>(session.report.runBytes()) / 1e6, loadTime.count());

    std::size_t found = 0;
    const auto stepFor = [&](const char* needle) {
        return bestSeconds(5, [&] {
            session.search.SearchText = needle;
            session.search.SearchInNames = false;
            session.search.SearchPos = 0;
            brantel::FindNextMatch(session);
            found += session.report.SelectionStart();
        });
    };
    // Letters that no element line holds: the element runs need not be written to be searched.
    const double step = stepFor("needle at the END");
    // A number text, which element lines may hold: every one is written and looked at.
    const double numberStep = stepFor("0.1234567");
    const double memchrScan = bestSeconds(5, [&] {
        const void* hit = std::memchr(text.data(), '\x01', text.size());
        found += hit ? 1 : 0;
    });
    const std::string_view exact = "Needle At The End";
    const double searchScan = bestSeconds(3, [&] {
        found += static_cast<std::size_t>(std::search(text.begin(), text.end(), exact.begin(), exact.end()) - text.begin());
    });
    const double mb = static_cast<double>(text.size()) / 1e6;
    std::printf("FindNext (ASCII case-insensitive) : %8.1f ms  %7.0f MB/s\n", step * 1e3, mb / step);
    std::printf("FindNext, a text with digits      : %8.1f ms  %7.0f MB/s\n", numberStep * 1e3, mb / numberStep);
    std::printf("std::memchr, byte not present     : %8.1f ms  %7.0f MB/s\n", memchrScan * 1e3, mb / memchrScan);
    std::printf("std::search, exact case           : %8.1f ms  %7.0f MB/s\n", searchScan * 1e3, mb / searchScan);
    std::printf("FindNext / memchr = %.2f   FindNext / std::search = %.2f\n", step / memchrScan, step / searchScan);
    std::printf("(checksum %zu)\n", found);

    // Name search over every object of the report.
    const auto objects = session.objects.ObjectsInFileOrder.size();
    const double names = bestSeconds(5, [&] {
        session.search.SearchText = "no such object name";
        session.search.SearchInNames = true;
        session.search.SearchPos = 0;
        brantel::FindNextMatch(session);
    });
    std::printf("name search over %zu objects, no match: %.2f ms\n", objects, names * 1e3);

    // And over a million objects, the match on the last one.
    brantel::Session many;
    char name[32];
    for (int i = 0; i < 1'000'000; ++i) {
        std::snprintf(name, sizeof name, "object_%07d", i);
        many.objects.AddObjectEntry(name, 4 + 25 * static_cast<std::int64_t>(i));
    }
    many.objects.AddObjectEntry("LastOne", 25'000'004);
    const double million = bestSeconds(5, [&] {
        many.search.SearchText = "lastone";
        many.search.SearchInNames = true;
        many.search.SearchPos = 0;
        brantel::FindNextMatch(many);
    });
    std::printf("name search over %zu objects, match on the last: %.2f ms\n",
                many.objects.ObjectsInFileOrder.size(), million * 1e3);
    return 0;
}
