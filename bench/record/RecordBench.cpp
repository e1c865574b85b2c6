// Opening the 記録 window over ten years of daily practice: the database
// opened and checked, the totals per day read, the figures worked out, the
// window laid out and painted once. Also its parts alone.
//   build/bench/record_bench --benchmark_repetitions=9 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimeZone>
#include <cstdlib>
#include <memory>
#include <random>

#include "record/PracticeRecord.h"
#include "record/RecordWindow.h"

namespace {

const QDate kToday(2025, 6, 15);

// Ten years up to kToday, one to three recitations every day (a few of them
// stopped early): about 7300 rows.
struct TenYears {
    QTemporaryDir dir;
    QString path;
    int rows = 0;

    TenYears() : path(dir.filePath(QStringLiteral("practice.sqlite")))
    {
        PracticeDatabase db(path);
        std::mt19937 rng(10);
        db.Write([&](QSqlDatabase& c) {
            QSqlQuery q(c);
            q.prepare(QStringLiteral("INSERT INTO recitations (started_at, ended_at, first_phrase, last_phrase,"
                                     " phrases_heard, completed, speed, echo, pause) VALUES (?, ?, 0, 53, ?, ?, 10, 0, 0)"));
            for (int back = 3652; back >= 0; --back) {
                const QDate date = kToday.addDays(-back);
                const int count = 1 + static_cast<int>(rng() % 3);
                for (int i = 0; i < count; ++i) {
                    const bool completed = rng() % 8 != 0;
                    const QDateTime start(date, QTime(6, 10 * i), QTimeZone(9 * 3600));
                    q.addBindValue(PracticeRecord::Timestamp(start));
                    q.addBindValue(PracticeRecord::Timestamp(start.addSecs(completed ? 92 : 40)));
                    q.addBindValue(completed ? 54 : 20);
                    q.addBindValue(completed ? 1 : 0);
                    if (!q.exec()) return q.lastError();
                    ++rows;
                }
            }
            return QSqlError();
        });
    }
};

TenYears& Data()
{
    static TenYears data;
    return data;
}

void BM_OpenRecordWindow(benchmark::State& st)
{
    const QString path = Data().path;
    for (auto _ : st) {
        PracticeRecord record(path);
        RecordWindow window(record, nullptr, kToday);
        window.show();
        window.repaint();
        benchmark::DoNotOptimize(window.Summary().total);
    }
    st.counters["rows"] = Data().rows;
}

void BM_OpenDatabase(benchmark::State& st)
{
    const QString path = Data().path;
    for (auto _ : st) {
        PracticeDatabase db(path);
        benchmark::DoNotOptimize(db.IsOpen());
    }
}

void BM_DayTotalsAndSummary(benchmark::State& st)
{
    PracticeRecord record(Data().path);
    const int32_t today = DayNumber({kToday.year(), kToday.month(), kToday.day()});
    for (auto _ : st) {
        const std::vector<DayTotal> days = record.DayTotals();
        benchmark::DoNotOptimize(Summarise(days, today));
    }
}

BENCHMARK(BM_OpenRecordWindow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenDatabase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DayTotalsAndSummary)->Unit(benchmark::kMillisecond);

}  // namespace
