#include "datafile_extra/globcst.hpp"

#include <netcdf.h>

#include <array>
#include <string>

#include "datafile/lifecycle.hpp"
#include "datafile/message.hpp"
#include "datafile/nc_call.hpp"
#include "datafile/nc_ops.hpp"
#include "datafile/text_field.hpp"

namespace tonguescan {

namespace {

float thousandths(int value) { return static_cast<float>(value) / 1000.0f; }

// A variable of this call: usable only when its definition succeeded.
struct Defined {
  std::string_view name;
  nc::VarNum num{0};
  bool ok = false;
};

class Writer {
 public:
  explicit Writer(int file_id) : id_(file_id) {}

  Defined def(std::string_view name, nc::Type type, std::span<const nc::DimNum> dims) const {
    Defined var{name};
    var.ok = nc::def_var(id_, name, type, dims, var.num) == 0;
    return var;
  }
  // A write into a variable that was never defined fails like a write to an
  // unknown variable, so that the last write's status still tells.
  int put(const Defined& var, float value) const {
    if (!var.ok) return nc::refuse(nc::Op::put_var1, var.name, NC_ENOTVAR);
    return nc::put_var1_float(id_, var.num, {}, value);
  }
  int put(const Defined& var, int value) const {
    if (!var.ok) return nc::refuse(nc::Op::put_var1, var.name, NC_ENOTVAR);
    return nc::put_var1_int(id_, var.num, {}, value);
  }
  int put(const Defined& var, int count, std::span<const float> values) const {
    if (!var.ok) return nc::refuse(nc::Op::put_vara, var.name, NC_ENOTVAR);
    const std::array<int, 1> first{1};
    const std::array<int, 1> counts{count};
    return nc::put_vara_float(id_, var.num, first, counts, values);
  }

 private:
  int id_;
};

}  // namespace

void globcst(std::string_view filename, std::span<const int, 14> grid_record, std::span<const float> aklev,
             std::span<const float> bklev, std::span<const float> aklay, std::span<const float> bklay,
             std::span<const int, 5> start_date) {
  auto entry = [&](int n) { return grid_record[static_cast<std::size_t>(n - 1)]; };
  const PaddedText<80> name(filename);

  int id = -1, ierr = 0;
  cdfwopn(name.view(), id, ierr);
  if (ierr != 0) {
    print_message("ERROR opening netCDF-file " + std::string(name.view()));
    return;
  }
  // Every failure below closes the file again: nobody else holds its id.
  auto fail = [&](std::string_view message) {
    print_message(message);
    nc::close(id);
  };
  if (nc::redef(id) != 0) return fail("ERROR switching to netCDF redefine mode");

  nc::DimNum nx{0}, ny{0}, nz{0};
  nc::def_dim(id, "nx", entry(1), nx);
  nc::def_dim(id, "ny", entry(2), ny);
  nc::def_dim(id, "nz", entry(9), nz);

  const Writer w(id);
  const nc::DimNum level_dims[] = {nz};
  const std::span<const nc::DimNum> levels = level_dims, scalar;
  const Defined pollon = w.def("pollon", nc::Type::float32, scalar);
  const Defined pollat = w.def("pollat", nc::Type::float32, scalar);
  const Defined v_aklev = w.def("aklev", nc::Type::float32, levels);
  const Defined v_bklev = w.def("bklev", nc::Type::float32, levels);
  const Defined v_aklay = w.def("aklay", nc::Type::float32, levels);
  const Defined v_bklay = w.def("bklay", nc::Type::float32, levels);
  const Defined lonmin = w.def("lonmin", nc::Type::float32, scalar);
  const Defined lonmax = w.def("lonmax", nc::Type::float32, scalar);
  const Defined latmin = w.def("latmin", nc::Type::float32, scalar);
  const Defined latmax = w.def("latmax", nc::Type::float32, scalar);
  const Defined dellon = w.def("dellon", nc::Type::float32, scalar);
  const Defined dellat = w.def("dellat", nc::Type::float32, scalar);
  const Defined starty = w.def("starty", nc::Type::int32, scalar);
  const Defined startm = w.def("startm", nc::Type::int32, scalar);
  const Defined startd = w.def("startd", nc::Type::int32, scalar);
  const Defined starth = w.def("starth", nc::Type::int32, scalar);
  const Defined starts = w.def("starts", nc::Type::int32, scalar);
  const Defined dattyp = w.def("dattyp", nc::Type::int32, scalar);
  const Defined datver = w.def("datver", nc::Type::int32, scalar);
  const Defined cstver = w.def("cstver", nc::Type::int32, scalar);

  if (nc::enddef(id) != 0) return fail("ERROR exiting define mode");

  w.put(v_aklev, entry(9), aklev);
  w.put(v_bklev, entry(9), bklev);
  w.put(v_aklay, entry(9), aklay);
  w.put(v_bklay, entry(9), bklay);
  w.put(pollon, thousandths(entry(13)));
  w.put(pollat, thousandths(entry(14)));
  w.put(lonmin, thousandths(entry(4)));
  w.put(lonmax, thousandths(entry(6)));
  w.put(latmin, thousandths(entry(5)));
  w.put(latmax, thousandths(entry(3)));
  w.put(dellon, thousandths(entry(7)));
  w.put(dellat, thousandths(entry(8)));
  w.put(starty, start_date[0]);
  w.put(startm, start_date[1]);
  w.put(startd, start_date[2]);
  w.put(starth, start_date[3]);
  w.put(starts, start_date[4]);
  w.put(dattyp, entry(10));
  w.put(datver, entry(11));
  if (w.put(cstver, entry(12)) != 0) return fail("ERROR adding cst-date as global variables");

  if (nc::close(id) != 0) print_message("ERROR closing netCDF file");
}

}  // namespace tonguescan
