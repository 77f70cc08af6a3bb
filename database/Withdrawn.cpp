/*
 * Deletes withdrawn postal codes from TAB_CEP, reading them from a text file. RemoveWithdrawnStage
 * sets up the status panel and calls RemoveWithdrawn. RemoveWithdrawn gathers the codes into
 * batches and hands each batch to DeleteCodes. DeleteCodes builds its statement with
 * BuildDeleteStatement and wraps it in an EXECUTE BLOCK, so the count of deleted rows comes back
 * as a select row.
 */
#include "database/Withdrawn.h"

#include <filesystem>

#include "common/AnsiText.h"
#include "common/FileSize.h"
#include "common/RecordLayout.h"
#include "common/TextFile.h"

namespace cep {

namespace {

const char kStatusRemoval[] = "Excluindo registros inv\xE1lidos...";  // inválidos

}  // namespace

std::string BuildDeleteStatement(const std::vector<std::string>& codes) {
    std::string sql = "DELETE FROM TAB_CEP  WHERE NU_CEP IN (";
    for (std::size_t i = 0; i < codes.size(); ++i) {
        if (i > 0)
            sql += ',';
        // Each code goes through QuoteSql, so it enters the statement only as a string literal.
        sql += QuoteSql(codes[i]);
    }
    return sql + ")";
}

int32_t DeleteCodes(TQuery& query, const std::vector<std::string>& codes) {
    // The delete inside a block that gives back its row count: the codes a
    // release withdraws are mostly not in the table, and the run reports the
    // rows that went.
    query.OpenSelect("EXECUTE BLOCK RETURNS (N INTEGER) AS BEGIN " + BuildDeleteStatement(codes) +
                     "; N = ROW_COUNT; SUSPEND; END");
    // When no row comes back, it counts as zero rows deleted.
    const int32_t deleted = query.AtEnd() ? 0 : std::stoi(query.ColumnText("N"));
    query.CloseSelect();
    return deleted;
}

int32_t RemoveWithdrawn(TStageContext& run, TQuery& query, const std::string& fileName) {
    int32_t deleted = 0;
    TTextReader file(fileName);
    std::vector<std::string> batch;
    batch.reserve(kWithdrawnBatch);
    std::string line;
    while (!file.AtEnd()) {
        file.ReadLine(line);
        run.FView.SetProgressPosition(run.FView.ProgressPosition() + 1);
        run.FView.Repaint();
        if (!TrimControl(line).empty())
            batch.push_back(line.substr(0, 8));
        // A full batch is sent at once. With 1000 per batch, 2500 codes go as 1000 and 1000 here,
        // and the last 500 go after the loop.
        if (static_cast<int>(batch.size()) == kWithdrawnBatch) {
            deleted += DeleteCodes(query, batch);
            batch.clear();
        }
    }
    if (!batch.empty())
        deleted += DeleteCodes(query, batch);
    return deleted;
}

TWithdrawnCounts RemoveWithdrawnStage(TStageContext& run, TQuery& query,
                                      const std::string& fileName) {
    if (!std::filesystem::exists(fileName))
        return {};
    // The bar's maximum is the file size divided by the fixed line width, so the lines are counted
    // without reading the file twice.
    const int32_t count = FileSizeOf(fileName) / static_cast<int32_t>(kCepLineBytes);
    run.FView.SetStatus(kStatusRemoval);
    run.FView.SetRemaining("");
    run.FView.SetProgressMax(count);
    run.FView.SetProgressPosition(0);
    run.FView.Repaint();
    const int32_t deleted = RemoveWithdrawn(run, query, fileName);
    std::error_code ignored;
    // The error_code overload keeps a failed removal of the file from raising.
    std::filesystem::remove(fileName, ignored);
    return {count, deleted};
}

}  // namespace cep
