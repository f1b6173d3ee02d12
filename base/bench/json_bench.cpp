// Reading a 1 MB document into records, against the library's own parse of
// the same bytes.

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "base/bench/sample_records.h"

namespace {

using namespace palvoro;

const std::string& document() {
  static const std::string doc = json_sample::make_document(1 << 20);
  return doc;
}

void BM_LibraryParse(benchmark::State& state) {
  const auto& doc = document();
  for (auto _ : state) {
    auto v = nlohmann::json::parse(doc);
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_LibraryParse)->Unit(benchmark::kMillisecond);

void BM_LibraryParseThenRecords(benchmark::State& state) {
  const auto& doc = document();
  for (auto _ : state) {
    auto d = json::from_value<json_sample::Doc>(nlohmann::json::parse(doc));
    if (!d) state.SkipWithError(d.error().to_string().c_str());
    benchmark::DoNotOptimize(d);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_LibraryParseThenRecords)->Unit(benchmark::kMillisecond);

void BM_OurParse(benchmark::State& state) {
  const auto& doc = document();
  for (auto _ : state) {
    auto v = json::parse(doc);
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_OurParse)->Unit(benchmark::kMillisecond);

void BM_RecordsFromValue(benchmark::State& state) {
  const auto& doc = document();
  for (auto _ : state) {
    auto d = json::parse(doc).and_then([](json::Value v) { return json::from_value<json_sample::Doc>(std::move(v)); });
    if (!d) state.SkipWithError(d.error().to_string().c_str());
    benchmark::DoNotOptimize(d);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_RecordsFromValue)->Unit(benchmark::kMillisecond);

void BM_RecordsFromText(benchmark::State& state) {
  const auto& doc = document();
  for (auto _ : state) {
    auto d = json::from_text<json_sample::Doc>(doc);
    if (!d) state.SkipWithError(d.error().to_string().c_str());
    benchmark::DoNotOptimize(d);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_RecordsFromText)->Unit(benchmark::kMillisecond);

void BM_WritePretty(benchmark::State& state) {
  auto d = *json::from_text<json_sample::Doc>(document());
  for (auto _ : state) {
    auto s = json::to_pretty(d);
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_WritePretty)->Unit(benchmark::kMillisecond);

}  // namespace
