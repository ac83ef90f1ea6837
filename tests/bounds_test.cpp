// A table read outside its bounds stops the program as a fatal error that names the
// table, the index and the bounds (builds with the bounds checks, as the tests are).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "effects/zoom_distort.h"
#include "support/fatal.h"
#include "support/offset_table.h"

namespace retrace {
namespace {

std::string fatalMessageOf(const std::function<void()>& read) {
    try {
        read();
    } catch (const FatalError& fatal) {
        return fatal.what();
    }
    return "(no fatal error)";
}

TEST(Bounds, AReadOutsideATableIsTheFatalErrorSubscriptOutOfRange) {
    OffsetTable<int, -2, 5> table;
    const ZoomTable zoom;
    const struct {
        std::function<void()> read;
        std::string message;
    } cases[] = {
        {[&] { (void)table[6]; }, "Subscript out of range: table index 6 outside -2..5"},
        {[&] { (void)table[-3]; }, "Subscript out of range: table index -3 outside -2..5"},
        {[&] { (void)table.run(3, 4); }, "Subscript out of range: table index 6 outside -2..5"},
        {[&] { (void)zoom(161, 0); },
         "Subscript out of range: zoomTable(161, 0) outside its range"},
        {[&] { (void)zoom.row(-49); },
         "Subscript out of range: zoomTable(0, -49) outside its range"},
    };
    for (const auto& c : cases) EXPECT_EQ(fatalMessageOf(c.read), c.message);
    // The bounds themselves are inside.
    EXPECT_EQ(fatalMessageOf([&] { (void)(table[-2] + table[5] + table.run(2, 4)[0]); }),
              "(no fatal error)");
}

}  // namespace
}  // namespace retrace
