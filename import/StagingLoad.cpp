#include "import/StagingLoad.h"

#include <algorithm>
#include <array>
#include <memory>

#include "common/AnsiText.h"
#include "common/FileSize.h"
#include "common/RecordLayout.h"
#include "common/TextFile.h"
#include "import/LineProgress.h"
#include "import/PackedCall.h"

namespace cep {

namespace {

const char kStatusStaging[] = "Importando dados para tabela tempor\xE1ria...";  // temporária

constexpr std::size_t kFields = CepFieldLayout.size();

// The eight-digit code of a line as a number; none for a line without one.
bool CodeOf(std::string_view line, uint32_t& code) {
    if (line.size() < 8)
        return false;
    code = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        if (line[i] < '0' || line[i] > '9')
            return false;
        code = code * 10 + static_cast<uint32_t>(line[i] - '0');
    }
    return true;
}

// The records of one call, kept until they are sent (the lines' buffers are
// kept from call to call), and packed as the call sends them.
class TPendingRecords {
  public:
    /// Keeps `line`, line `number` of the file; false, keeping nothing, when
    /// the call has no room left for it.
    bool Add(const std::string& line, int32_t number) {
        if (!PackCepRecord(line, FCall))
            return false;
        if (FCount == 0)
            FFirst = number;
        if (FCount == FLines.size())
            FLines.emplace_back();
        FLines[FCount++].assign(line);
        return true;
    }
    std::size_t Size() const { return FCount; }
    std::string_view Line(std::size_t i) const { return FLines[i]; }
    int32_t Number(std::size_t i) const { return FFirst + static_cast<int32_t>(i); }
    void Clear() {
        FCount = 0;
        FCall.Clear();
    }

    /// The parameters of a call of records [first, last).
    const std::vector<std::string_view>& Values(std::size_t first, std::size_t last) {
        if (first == 0 && last == FCount)
            return FCall.Values();
        FPart.Clear();
        for (std::size_t i = first; i < last; ++i)
            PackCepRecord(FLines[i], FPart);  // a part of a call fits where the call did
        return FPart.Values();
    }

  private:
    std::vector<std::string> FLines;
    std::size_t FCount = 0;
    int32_t FFirst = 0;
    TPackedCall FCall;
    TPackedCall FPart;
};

// Sends records to the staging table: through the run's hold, whose work is
// made permanent every so many records, or, without one, in transactions of
// its own.
class TStagingWriter {
  public:
    explicit TStagingWriter(TRunContext& run) : FRun(run) {
        Begin();
        FBatch = FRun.dbsMain.Prepare(BuildPackedInsert(), *FTransaction);
        FSingle = FRun.dbsMain.Prepare(BuildRecordInsert(), *FTransaction);
    }

    /// Sends the pending records, one call for them all; a call that a
    /// record spoils is sent again in halves, down to the record.
    void Send(TPendingRecords& pending) {
        SendHalving(
            0, pending.Size(),
            [&](std::size_t first, std::size_t last) {
                FBatch->Execute(*FTransaction, pending.Values(first, last));
            },
            [&](std::size_t i) { SendOne(pending.Line(i), pending.Number(i)); });
        pending.Clear();
    }

    void Commit() {
        MakePermanent();
        if (FRun.FHold == nullptr)
            Begin();
    }
    void Finish() { MakePermanent(); }

    /// A query in the load's transaction.
    TQuery& Query() { return *FQuery; }
    /// The line numbers of the records refused so far, in file order.
    const std::vector<int32_t>& RefusedLines() const { return FRefusedLines; }

  private:
    // The hold goes on after its commit; a transaction of the load's own ends.
    void MakePermanent() {
        if (FRun.FHold != nullptr)
            FTransaction->CommitRetaining();
        else
            FTransaction->Commit();
    }
    void Begin() {
        FQuery.reset();
        if (FRun.FHold != nullptr) {
            FTransaction = FRun.FHold;
        } else {
            FOwn = FRun.dbsMain.StartTransaction();
            FTransaction = FOwn.get();
        }
        FQuery = FRun.dbsMain.CreateQuery(FTransaction);
    }
    void SendOne(std::string_view line, int32_t number) {
        CepFieldValues(line, FValues);
        try {
            FSingle->Execute(*FTransaction, FValues);
            return;
        } catch (const TDatabaseError& e) {
            if (!e.IsKeyViolation()) {
                if (!e.IsRowRefused())
                    throw;
                ++FRun.FRejectedRecords;
                FRefusedLines.push_back(number);
                return;
            }
        }
        FQuery->RunStatement(BuildUpdate(line));
    }

    TRunContext& FRun;
    std::unique_ptr<TTransaction> FOwn;
    TTransaction* FTransaction = nullptr;
    std::unique_ptr<TStatement> FBatch;
    std::unique_ptr<TStatement> FSingle;
    std::unique_ptr<TQuery> FQuery;
    std::vector<std::string_view> FValues;
    std::vector<int32_t> FRefusedLines;
};

// Leaves only the last stored record of each code that came more than once:
// the rows of the code are deleted, and its last line of the file that the
// table took stored again. A later line refused for its values was counted
// when it was refused; the record before it stands.
void KeepLastOfDuplicates(TStagingWriter& writer, const std::string& fileName,
                          std::vector<uint32_t> codes) {
    std::sort(codes.begin(), codes.end());
    std::vector<uint32_t> twice;
    for (std::size_t i = 1; i < codes.size(); ++i)
        if (codes[i] == codes[i - 1] && (twice.empty() || twice.back() != codes[i]))
            twice.push_back(codes[i]);
    if (twice.empty())
        return;
    const std::vector<int32_t> refused = writer.RefusedLines();
    std::vector<std::string> last(twice.size());
    std::vector<int32_t> lastNumber(twice.size(), 0);
    TTextReader file(fileName);
    std::string line;
    uint32_t code = 0;
    for (int32_t number = 1; !file.AtEnd(); ++number) {
        file.ReadLine(line);
        if (!CodeOf(line, code) || std::binary_search(refused.begin(), refused.end(), number))
            continue;
        const auto it = std::lower_bound(twice.begin(), twice.end(), code);
        if (it != twice.end() && *it == code) {
            const auto i = static_cast<std::size_t>(it - twice.begin());
            last[i] = line;
            lastNumber[i] = number;
        }
    }
    TPendingRecords pending;
    for (std::size_t i = 0; i < twice.size(); ++i) {
        if (lastNumber[i] == 0)
            continue;  // every line of the code was refused: none is stored
        writer.Query().RunStatement("DELETE FROM TAB_CEP_TEMP WHERE NU_CEP = " +
                                    FieldValue(last[i], 1, 8));
        pending.Add(last[i], lastNumber[i]);
        writer.Send(pending);
    }
}

}  // namespace

std::string_view FieldText(std::string_view line, int position, int length) {
    const std::size_t first = static_cast<std::size_t>(position - 1);
    const std::string_view field = first < line.size()
                                       ? line.substr(first, static_cast<std::size_t>(length))
                                       : std::string_view();
    return TrimControl(field);
}

std::string FieldValue(std::string_view line, int position, int length) {
    return QuoteSql(FieldText(line, position, length));
}

std::string BuildInsert(std::string_view line) {
    std::string columns = "INSERT INTO TAB_CEP_TEMP (";
    std::string values;
    for (const TCepField& field : CepFieldLayout) {
        columns += field.name;
        columns += ", ";
        values += FieldValue(line, field.Position(), field.Length());
        values += ", ";
    }
    columns.resize(columns.size() - 2);
    values.resize(values.size() - 2);
    return columns + ") VALUES (" + values + ")";
}

std::string BuildUpdate(std::string_view line) {
    std::string sql = "UPDATE TAB_CEP_TEMP SET ";
    for (const TCepField& field : CepFieldLayout) {
        sql += field.name;
        sql += " = ";
        sql += FieldValue(line, field.Position(), field.Length());
        sql += ", ";
    }
    sql.resize(sql.size() - 2);
    const TCepField& key = CepFieldLayout[0];
    return sql + " WHERE " + key.name + " = " + FieldValue(line, key.Position(), key.Length());
}

namespace {

std::string Columns() {
    std::string columns;
    for (const TCepField& field : CepFieldLayout)
        columns += std::string(columns.empty() ? "" : ", ") + field.name;
    return columns;
}

}  // namespace

void CepFieldValues(std::string_view line, std::vector<std::string_view>& values) {
    values.clear();
    for (const TCepField& field : CepFieldLayout)
        values.push_back(FieldText(line, field.Position(), field.Length()));
}

bool PackCepRecord(std::string_view line, TPackedCall& call) {
    std::array<std::string_view, kFields> values;
    for (std::size_t f = 0; f < kFields; ++f)
        values[f] = FieldText(line, CepFieldLayout[f].Position(), CepFieldLayout[f].Length());
    return call.Add(values);
}

std::string BuildRecordInsert() {
    return "INSERT INTO TAB_CEP_TEMP (" + Columns() + ") VALUES (?, ?, ?, ?, ?, ?, ?)";
}

std::string BuildPackedInsert() {
    // The fields at their own widths, in the character set the statements'
    // texts would have had.
    std::array<int, kFields> widths{};
    std::string values;
    for (std::size_t f = 0; f < kFields; ++f) {
        widths[f] = CepFieldLayout[f].Length();
        values += (f == 0 ? ":F" : ", :F") + std::to_string(f);
    }
    return BuildPackedBlock(widths,
                            "INSERT INTO TAB_CEP_TEMP (" + Columns() + ") VALUES (" + values + ")");
}

void LoadStaging(TRunContext& run, const std::string& fileName) {
    const int32_t fileSize = FileSizeOf(fileName);
    TLineProgress progress(run, kStatusStaging, fileSize);
    TTextReader file(fileName);
    progress.Start();
    TStagingWriter writer(run);
    TPendingRecords pending;
    std::vector<uint32_t> codes;
    codes.reserve(static_cast<std::size_t>(std::max<int32_t>(fileSize, 0)) / kCepLineBytes + 1);
    int32_t counter = 0;
    std::string line;
    uint32_t code = 0;
    while (!file.AtEnd()) {
        file.ReadLine(line);
        ++counter;
        progress.LineRead(line.size());
        if (!pending.Add(line, counter)) {  // the call is full
            writer.Send(pending);
            pending.Add(line, counter);
        }
        if (CodeOf(line, code))
            codes.push_back(code);
        if (counter % kStagingRecordsPerCommit == 0) {
            writer.Send(pending);
            writer.Commit();
        }
        run.FView.ProcessMessages();
        if (run.FCancelRequested)
            break;
        progress.Show(counter);
    }
    writer.Send(pending);  // the records read before the end, or before a cancel
    if (!run.FCancelRequested)
        KeepLastOfDuplicates(writer, fileName, std::move(codes));
    writer.Finish();
}

}  // namespace cep
