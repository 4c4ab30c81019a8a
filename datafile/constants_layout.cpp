/*
 * Lays out the variables of a constants file and fills them from a 14-entry integer grid record,
 * four level arrays and a start date. define_constants runs first: it creates the dimensions and
 * variables and returns a number and a success flag for each variable. write_constants takes that
 * result back and finds each variable through the same enum order, so both halves depend on one
 * table. A small writer object checks the flag before each value goes to the netCDF wrapper.
 * Latitudes can be limited to the poles on the way.
 */
#include "datafile/detail/constants_layout.hpp"

#include <netcdf.h>

#include <algorithm>
#include <string_view>

#include "datafile/detail/nc_call.hpp"

namespace tonguescan::detail {

namespace {

// The variables in the order they are defined; the names index vars.
enum Variable : std::size_t {
  // Counting starts at 0 here and reaches 19 at cstver. A new variable needs an enumerator, a
  // table row at the same position and a matching constants_variable_count.
  pollon,
  pollat,
  // The _var suffix keeps these four names apart from the parameters aklev, bklev, aklay and bklay
  // of write_constants, which would otherwise hide them.
  aklev_var,
  bklev_var,
  aklay_var,
  bklay_var,
  lonmin,
  lonmax,
  latmin,
  latmax,
  dellon,
  dellat,
  starty,
  startm,
  startd,
  starth,
  starts,
  dattyp,
  datver,
  cstver,
};

struct Declaration {
  std::string_view name;
  nc::Type type;
  bool on_levels;  // on "nz"; otherwise a scalar
};

// Row n must describe enumerator n: aklay_var is 4 and row 4 is "aklay". Swapping two rows alone
// would send values to the wrong variable, and a missing row would still compile, leaving an empty
// name at the end.
constexpr std::array<Declaration, constants_variable_count> declarations{{
    {"pollon", nc::Type::float32, false}, {"pollat", nc::Type::float32, false}, {"aklev", nc::Type::float32, true},
    {"bklev", nc::Type::float32, true},   {"aklay", nc::Type::float32, true},   {"bklay", nc::Type::float32, true},
    {"lonmin", nc::Type::float32, false}, {"lonmax", nc::Type::float32, false}, {"latmin", nc::Type::float32, false},
    {"latmax", nc::Type::float32, false}, {"dellon", nc::Type::float32, false}, {"dellat", nc::Type::float32, false},
    {"starty", nc::Type::int32, false},   {"startm", nc::Type::int32, false},   {"startd", nc::Type::int32, false},
    {"starth", nc::Type::int32, false},   {"starts", nc::Type::int32, false},   {"dattyp", nc::Type::int32, false},
    {"datver", nc::Type::int32, false},   {"cstver", nc::Type::int32, false},
}};

// The cast comes before the division so that the fraction survives: 47250 gives 47.25, where
// integer division would give 47.
float thousandths(int value) { return static_cast<float>(value) / 1000.0f; }

// Keeps a reference to vars, not a copy, so the object must not outlive the array it was built
// with.
class Writer {
 public:
  Writer(int file_id, const ConstantsVariables& vars, UndefinedWrite undefined)
      : id_(file_id), vars_(vars), undefined_(undefined) {}

  // The type of the value selects the overload, and so the netCDF call: a float goes to a float32
  // variable, an int to an int32 one. The empty index list addresses a scalar.
  int put(Variable v, float value) const {
    if (refused(v)) return nc::refuse(nc::Op::put_var1, declarations[v].name, NC_ENOTVAR);
    return nc::put_var1_float(id_, vars_[v].num, {}, value);
  }
  int put(Variable v, int value) const {
    if (refused(v)) return nc::refuse(nc::Op::put_var1, declarations[v].name, NC_ENOTVAR);
    return nc::put_var1_int(id_, vars_[v].num, {}, value);
  }
  int put(Variable v, int count, std::span<const float> values) const {
    if (refused(v)) return nc::refuse(nc::Op::put_vara, declarations[v].name, NC_ENOTVAR);
    // Positions count from 1 here, so the write covers levels 1 to count.
    const std::array<int, 1> first{1};
    const std::array<int, 1> counts{count};
    return nc::put_vara_float(id_, vars_[v].num, first, counts, values);
  }

 private:
  // Both conditions are needed: under any other policy the write goes ahead with the number held
  // in vars, even if the definition failed.
  bool refused(Variable v) const { return undefined_ == UndefinedWrite::refuse && !vars_[v].ok; }

  int id_;
  const ConstantsVariables& vars_;
  UndefinedWrite undefined_;
};

}  // namespace

ConstantsVariables define_constants(int file_id, std::span<const int, 14> grid_record) {
  // Lets the code use the record's 1-based entry numbers: entry(9) reads grid_record[8].
  auto entry = [&](int n) { return grid_record[static_cast<std::size_t>(n - 1)]; };
  nc::DimNum nx{0}, ny{0}, nz{0};
  nc::def_dim(file_id, "nx", entry(1), nx);
  nc::def_dim(file_id, "ny", entry(2), ny);
  nc::def_dim(file_id, "nz", entry(9), nz);

  const nc::DimNum level_dims[] = {nz};
  // The second span stays empty, and a variable defined on no dimensions is a scalar.
  const std::span<const nc::DimNum> levels = level_dims, scalar;
  ConstantsVariables vars{};
  for (std::size_t v = 0; v < declarations.size(); ++v) {
    const Declaration& d = declarations[v];
    // A failed definition only clears its own flag; the loop goes on, so the other variables are
    // still defined.
    vars[v].ok = nc::def_var(file_id, d.name, d.type, d.on_levels ? levels : scalar, vars[v].num) == 0;
  }
  return vars;
}

int write_constants(int file_id, const ConstantsVariables& vars, std::span<const int, 14> grid_record,
                    std::span<const float> aklev, std::span<const float> bklev, std::span<const float> aklay,
                    std::span<const float> bklay, std::span<const int, 5> start_date, LatitudeLimit limit,
                    UndefinedWrite undefined) {
  auto entry = [&](int n) { return grid_record[static_cast<std::size_t>(n - 1)]; };
  const bool limited = limit == LatitudeLimit::to_poles;
  const float pole_lat = thousandths(entry(14));
  // The sign of entry 14 decides which pole limits the value: 90500 becomes 90.5 and then 90,
  // while -90500 becomes -90. Zero takes the second branch and stays 0.
  const float limited_pole = entry(14) > 0 ? std::min(90.0f, pole_lat) : std::max(-90.0f, pole_lat);
  const float pole = limited ? limited_pole : pole_lat;
  // Each edge is limited on its own side only: the southern one cannot fall below -90, the
  // northern one cannot rise above 90.
  const float south = limited ? std::max(-90.0f, thousandths(entry(5))) : thousandths(entry(5));
  const float north = limited ? std::min(90.0f, thousandths(entry(3))) : thousandths(entry(3));

  const Writer w(file_id, vars, undefined);
  w.put(aklev_var, entry(9), aklev);
  w.put(bklev_var, entry(9), bklev);
  w.put(aklay_var, entry(9), aklay);
  w.put(bklay_var, entry(9), bklay);
  w.put(pollon, thousandths(entry(13)));
  w.put(pollat, pole);
  w.put(lonmin, thousandths(entry(4)));
  w.put(lonmax, thousandths(entry(6)));
  w.put(latmin, south);
  w.put(latmax, north);
  w.put(dellon, thousandths(entry(7)));
  w.put(dellat, thousandths(entry(8)));
  w.put(starty, start_date[0]);
  w.put(startm, start_date[1]);
  w.put(startd, start_date[2]);
  w.put(starth, start_date[3]);
  w.put(starts, start_date[4]);
  w.put(dattyp, entry(10));
  w.put(datver, entry(11));
  // The caller receives the status of this last write alone; the results of the writes above are
  // not passed on.
  return w.put(cstver, entry(12));
}

}  // namespace tonguescan::detail
