// The region library's report panel, built over the report database.
#include "legal_lregion.h"
#include "store_hdb.h"
#include "store_rdb.h"

namespace {

// Writes corners low to high and separates boxes with "; ", for example "(1, 2) to (3, 4); (5, 6)
// to (7, 8)". No boxes give an empty cell.
std::string boxes_text(const std::vector<LREGION::BOX>& boxes) {
    std::string text;
    for (const LREGION::BOX& box : boxes) {
        if (!text.empty())
            text += "; ";
        text += "(" + std::to_string(box.low(0)) + ", " + std::to_string(box.low(1)) + ") to (" +
                std::to_string(box.high(0)) + ", " + std::to_string(box.high(1)) + ")";
    }
    return text;
}

}  // namespace

// The heading is added as an ordinary first row, so the cells of each region row must keep its
// order.
RDB_OBJECT* LREGION::report_regions(const std::string& title) {
    RDB_TABLE_OBJECT* table = rdb_create_table(title);
    table->add_row(rdb_create_row({"Region", "Placement Rectangles", "Route Rectangles", "Members"}));
    for (const REGION& region : MANAGER::get().regions()) {
        std::string members;
        // Null members are skipped, and the separator depends on the text so far, so a leading
        // null leaves no stray comma.
        for (const HDB_INSTANCE_NAME* member : region.members)
            if (member != nullptr)
                members += (members.empty() ? "" : ", ") + member->get_short_hpath();
        table->add_row(rdb_create_row({region.name, boxes_text(region.get_boxes(POLYGON_TYPE_PLACEMENT)),
                                       boxes_text(region.get_boxes(POLYGON_TYPE_ROUTE)), members}));
    }
    return table;
}
