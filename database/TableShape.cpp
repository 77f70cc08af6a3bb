/*
 * Reads the engine's system tables to describe a table and to judge whether one table's rows can
 * be merged into another. TableColumns and HasUniqueKey each open one select on the caller's query
 * and close it before returning, which leaves the query free for the next call. MergeShapeProblem
 * calls both of them in turn and then runs a third select of its own. It returns the first problem
 * it finds as English text, and an empty string when there is none.
 */
#include "database/TableShape.h"

#include <algorithm>

#include "common/AnsiText.h"

namespace cep {

std::vector<std::string> TableColumns(TQuery& query, std::string_view table) {
    // The table name is compared as a quoted string literal, and ordering by field position keeps
    // the columns in the order they were declared.
    query.OpenSelect("SELECT RDB$FIELD_NAME FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = " +
                     QuoteSql(table) + " ORDER BY RDB$FIELD_POSITION");
    std::vector<std::string> columns;
    for (; !query.AtEnd(); query.Next())
        columns.push_back(RightTrimmed(query.ColumnText("RDB$FIELD_NAME")));
    query.CloseSelect();
    return columns;
}

bool HasUniqueKey(TQuery& query, std::string_view table, std::string_view column) {
    query.OpenSelect(
        "SELECT I.RDB$INDEX_NAME FROM RDB$INDICES I "
        "JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = I.RDB$INDEX_NAME "
        "WHERE I.RDB$RELATION_NAME = " +
        QuoteSql(table) +
        " AND I.RDB$UNIQUE_FLAG = 1 AND COALESCE(I.RDB$INDEX_INACTIVE, 0) = 0"
        " AND I.RDB$SEGMENT_COUNT = 1 AND S.RDB$FIELD_NAME = " +
        QuoteSql(column));
    // One row back is enough: it means a unique, active, single-segment index on exactly this
    // column exists, so an index over several columns does not count.
    const bool found = !query.AtEnd();
    query.CloseSelect();
    return found;
}

std::string MergeShapeProblem(TQuery& query, std::string_view source, std::string_view destination,
                              std::string_view key) {
    const std::vector<std::string> from = TableColumns(query, source);
    const std::vector<std::string> to = TableColumns(query, destination);
    if (from.empty())
        return "Table " + std::string(source) + " has no columns";
    // Example: source A,B with destination A,B,C passes, while destination B,A,C or destination A
    // alone fails. The size check comes first, so std::equal never reads past the end of to.
    if (to.size() < from.size() || !std::equal(from.begin(), from.end(), to.begin()))
        return "The first columns of " + std::string(destination) + " are not those of " +
               std::string(source) + ", in its order";
    if (!HasUniqueKey(query, destination, key))
        return "Table " + std::string(destination) + " has no unique key on " + std::string(key);
    // Columns the merge leaves out must take a row without them.
    query.OpenSelect(
        "SELECT RF.RDB$FIELD_NAME FROM RDB$RELATION_FIELDS RF "
        "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
        "WHERE RF.RDB$RELATION_NAME = " +
        QuoteSql(destination) +
        " AND (RF.RDB$NULL_FLAG = 1 OR F.RDB$NULL_FLAG = 1)"
        " AND RF.RDB$DEFAULT_SOURCE IS NULL AND F.RDB$DEFAULT_SOURCE IS NULL"
        " AND F.RDB$COMPUTED_BLR IS NULL ORDER BY RF.RDB$FIELD_POSITION");
    std::string required;
    for (; !query.AtEnd(); query.Next()) {
        const std::string column = RightTrimmed(query.ColumnText("RDB$FIELD_NAME"));
        // A required column is listed only when the source does not supply it; one the source
        // fills is accepted.
        if (std::find(from.begin(), from.end(), column) == from.end())
            required += (required.empty() ? "" : ", ") + column;
    }
    query.CloseSelect();
    if (!required.empty())
        return "Table " + std::string(destination) + " has NOT NULL columns without default " +
               "that " + std::string(source) + " does not fill: " + required;
    return {};
}

}  // namespace cep
