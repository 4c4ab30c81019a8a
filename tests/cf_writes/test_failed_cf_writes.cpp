// CF files whose writing fails part way (a full disk, as netCDF reports it):
// driven through the data-file library's failure injector, each failure
// must end the work with one line naming the file, an error that the
// command reports with status 2, and lose nothing: the file of an earlier
// run stays as it was, and running again (resuming where a journal allows)
// gives the same file as a run that never failed.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>

#include "climatology/climatology.hpp"
#include "climatology/streamer_table.hpp"
#include "datafile/testing/failure_injector.hpp"
#include "driver/errors.hpp"
#include "events/events.hpp"
#include "events/frequency.hpp"
#include "support/scratch_dir.hpp"

namespace tonguescan::testing {
namespace {

namespace fs = std::filesystem;

std::string field() { return std::string(TONGUESCAN_SOURCE_DIR) + "/examples/field/pv_waves.nc"; }

std::string bytes_of(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The file as ncdump shows it, its own name line left out.
std::string dump(const fs::path& p) {
  std::string out;
  if (run_command("ncdump '" + p.string() + "' 2>&1", &out) != 0) return "ncdump failed: " + out;
  return out.substr(out.find('\n') + 1);
}

// Fails the `nth` call (from 1) of `op` whose subject ends with `subject`
// with ENOSPC, as netCDF reports a full disk.
nc::FailureInjector fail_call(nc::Op op, std::string subject, int nth = 1) {
  auto seen = std::make_shared<int>(0);
  return [=](nc::Op o, std::string_view s) {
    if (o != op || !s.ends_with(subject)) return 0;
    return ++*seen == nth ? ENOSPC : 0;
  };
}

// A climatology of the example field into `out`, with its streamer table
// as the command writes it.
void climatology(const fs::path& out, bool resume, bool chunks_by_netcdf = false) {
  climatology::Request req;
  req.field_path = field();
  req.variable = "pv";
  req.extract.threshold = 2.0;
  req.variant = &inside_variant;
  req.output = out.string();
  req.history = "test";
  req.resume = resume;
  req.chunks_by_netcdf = chunks_by_netcdf;
  climatology::StreamerTable table(req);
  req.observer = &table;
  try {
    climatology::run_climatology(
        req, [](const std::string&) {}, [](std::size_t, std::size_t, bool) {});
  } catch (...) {
    if (!fs::exists(climatology::journal_path(req.output))) table.finish();
    throw;
  }
  table.finish();
}

// The error of a failed write: not bad input (status 1) but an output
// failure (status 2), on one line that names the file.
void expect_output_failure(const std::function<void()>& work, const std::string& names) {
  try {
    work();
    ADD_FAILURE() << "no failure reported";
  } catch (const BadInputError& e) {
    ADD_FAILURE() << "reported as bad input: " << e.what();
  } catch (const std::exception& e) {
    const std::string what = e.what();
    EXPECT_EQ(what.find('\n'), std::string::npos) << what;
    EXPECT_NE(what.find(names), std::string::npos) << what;
    EXPECT_NE(what.find("No space left on device"), std::string::npos) << what;
  }
}

struct FailedWrite {
  const char* name;
  nc::Op op;
  const char* subject;
  int nth;
};

std::ostream& operator<<(std::ostream& os, const FailedWrite& c) { return os << c.name; }

class ClimatologyWrite : public ::testing::TestWithParam<FailedWrite> {};

TEST_P(ClimatologyWrite, FailsOnOneLineAndLosesNothing) {
  ScratchDir dir;
  const fs::path out = dir / "clim.nc";
  climatology(out, false);
  const std::string earlier = bytes_of(out), expected = dump(out);
  ASSERT_NE(expected.find("streamer_nh"), std::string::npos) << expected;
  {
    nc::ScopedFailureInjector inject(fail_call(GetParam().op, GetParam().subject, GetParam().nth));
    expect_output_failure([&] { climatology(out, false); }, "clim.nc");
  }
  EXPECT_EQ(bytes_of(out), earlier) << "the earlier climatology was touched";
  // A partial file is left only with the journal that lets a resume
  // continue it, and the other way round.
  const bool part = fs::exists(dir / "clim.nc.part"), journal = fs::exists(dir / "clim.nc.journal");
  EXPECT_EQ(part, journal) << "partial file " << part << ", journal " << journal;
  if (!journal) {
    EXPECT_FALSE(fs::exists(dir / "clim.nc.streamers"));
  }
  // What the failure left is enough to finish: resumed where the journal
  // is kept, afresh where it is not.
  climatology(out, true);
  EXPECT_EQ(dump(out), expected);
  EXPECT_FALSE(fs::exists(dir / "clim.nc.part"));
  EXPECT_FALSE(fs::exists(dir / "clim.nc.journal"));
  EXPECT_FALSE(fs::exists(dir / "clim.nc.streamers"));
}

// The example field has 4 steps of both hemispheres at one level.
const FailedWrite climatology_cases[] = {
    {"create", nc::Op::create, "", 1},
    {"definition", nc::Op::def_var, "streamer_sh", 1},
    {"time_axis", nc::Op::put_vara, "", 1},
    {"a_later_step", nc::Op::write_chunk, "streamer_sh", 3},
    {"a_later_steps_status", nc::Op::put_vara, "status_sh", 3},
    {"streamer_table", nc::Op::def_dim, "streamer", 1},
    {"streamer_table_rows", nc::Op::put_vara, "streamer_area_km2", 1},
    {"close", nc::Op::close, "clim.nc.part", 1},
};
INSTANTIATE_TEST_SUITE_P(EveryStage, ClimatologyWrite, ::testing::ValuesIn(climatology_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The grids' chunks compressed on the workers and handed to HDF5 whole make
// the file that netCDF's own filters make; the count of direct writes shows
// which way each file went.
TEST(ChunkWriting, WorkersAndNetcdfMakeTheSameFile) {
  ScratchDir dir;
  std::string dumps[2];
  int direct_writes[2] = {0, 0};
  for (int by_netcdf = 0; by_netcdf < 2; ++by_netcdf) {
    // One name for both: the streamer table holds it.
    const fs::path out = dir / "clim.nc";
    fs::remove(out);
    int& count = direct_writes[by_netcdf];
    {
      nc::ScopedFailureInjector counter([&](nc::Op op, std::string_view) {
        if (op == nc::Op::write_chunk) ++count;
        return 0;
      });
      climatology(out, false, by_netcdf != 0);
    }
    dumps[by_netcdf] = dump(out);
  }
  EXPECT_EQ(direct_writes[0], 8) << "4 steps of 2 hemispheres (2 levels each), each written once";
  EXPECT_EQ(direct_writes[1], 0);
  EXPECT_EQ(dumps[0], dumps[1]);
}

// The files made from a climatology: events and frequencies.
struct Derived {
  const char* name;
  std::function<void(const std::string& clim, const std::string& out)> make;
};

std::ostream& operator<<(std::ostream& os, const Derived& d) { return os << d.name; }

const Derived derived[] = {
    {"events",
     [](const std::string& clim, const std::string& out) {
       events::EventOptions o;
       o.output = out;
       o.history = "test";
       events::write_events(clim, o);
     }},
    {"frequency",
     [](const std::string& clim, const std::string& out) {
       events::FrequencyOptions o;
       o.output = out;
       o.history = "test";
       events::write_frequency(clim, o);
     }},
};

class DerivedWrite : public ::testing::TestWithParam<std::tuple<Derived, FailedWrite>> {};

TEST_P(DerivedWrite, FailsOnOneLineAndLosesNothing) {
  const auto& [kind, failure] = GetParam();
  ScratchDir dir;
  const fs::path clim = dir / "clim.nc", out = dir / "made.nc";
  climatology(clim, false);
  const std::string climatology_bytes = bytes_of(clim);
  kind.make(clim.string(), out.string());
  const std::string earlier = bytes_of(out), expected = dump(out);
  {
    nc::ScopedFailureInjector inject(fail_call(failure.op, failure.subject, failure.nth));
    expect_output_failure([&] { kind.make(clim.string(), out.string()); }, "made.nc");
  }
  EXPECT_EQ(bytes_of(out), earlier) << "the earlier file was touched";
  EXPECT_EQ(bytes_of(clim), climatology_bytes) << "the climatology was touched";
  EXPECT_FALSE(fs::exists(dir / "made.nc.part"));
  kind.make(clim.string(), out.string());
  EXPECT_EQ(dump(out), expected);
}

const FailedWrite derived_cases[] = {
    {"create", nc::Op::create, "", 1},
    {"coordinates", nc::Op::def_var, "lat", 1},
    {"attributes", nc::Op::put_att, "history", 1},
    {"coordinate_values", nc::Op::put_vara, "lon", 1},
    {"data", nc::Op::put_vara, "", 5},
    {"close", nc::Op::close, "made.nc.part", 1},
};
INSTANTIATE_TEST_SUITE_P(EveryStage, DerivedWrite,
                         ::testing::Combine(::testing::ValuesIn(derived), ::testing::ValuesIn(derived_cases)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace tonguescan::testing
