#include "datafile/wricst.hpp"

#include <algorithm>
#include <array>

#include "datafile/nc_ops.hpp"
#include "datafile/text_field.hpp"

namespace tonguescan {

namespace {

float thousandths(int value) { return static_cast<float>(value) / 1000.0f; }

}  // namespace

void wricst(std::string_view filename, std::span<const int, 14> grid_record, std::span<const float> aklev,
            std::span<const float> bklev, std::span<const float> aklay, std::span<const float> bklay,
            std::span<const int, 5> start_date) {
  // Entry n of the record, counted from 1.
  auto entry = [&](int n) { return grid_record[static_cast<std::size_t>(n - 1)]; };

  int id = -1;
  if (nc::create(trim_blanks(filename), id) != 0) return;

  nc::DimNum nx{0}, ny{0}, nz{0};
  nc::def_dim(id, "nx", entry(1), nx);
  nc::def_dim(id, "ny", entry(2), ny);
  nc::def_dim(id, "nz", entry(9), nz);

  const nc::DimNum levels[] = {nz};
  const std::span<const nc::DimNum> scalar;
  auto def = [&](std::string_view name, nc::Type type, std::span<const nc::DimNum> dims) {
    nc::VarNum var{0};
    nc::def_var(id, name, type, dims, var);
    return var;
  };
  const nc::VarNum pollon = def("pollon", nc::Type::float32, scalar);
  const nc::VarNum pollat = def("pollat", nc::Type::float32, scalar);
  const nc::VarNum v_aklev = def("aklev", nc::Type::float32, levels);
  const nc::VarNum v_bklev = def("bklev", nc::Type::float32, levels);
  const nc::VarNum v_aklay = def("aklay", nc::Type::float32, levels);
  const nc::VarNum v_bklay = def("bklay", nc::Type::float32, levels);
  const nc::VarNum lonmin = def("lonmin", nc::Type::float32, scalar);
  const nc::VarNum lonmax = def("lonmax", nc::Type::float32, scalar);
  const nc::VarNum latmin = def("latmin", nc::Type::float32, scalar);
  const nc::VarNum latmax = def("latmax", nc::Type::float32, scalar);
  const nc::VarNum dellon = def("dellon", nc::Type::float32, scalar);
  const nc::VarNum dellat = def("dellat", nc::Type::float32, scalar);
  const nc::VarNum starty = def("starty", nc::Type::int32, scalar);
  const nc::VarNum startm = def("startm", nc::Type::int32, scalar);
  const nc::VarNum startd = def("startd", nc::Type::int32, scalar);
  const nc::VarNum starth = def("starth", nc::Type::int32, scalar);
  const nc::VarNum starts = def("starts", nc::Type::int32, scalar);
  const nc::VarNum dattyp = def("dattyp", nc::Type::int32, scalar);
  const nc::VarNum datver = def("datver", nc::Type::int32, scalar);
  const nc::VarNum cstver = def("cstver", nc::Type::int32, scalar);
  nc::enddef(id);

  const std::array<int, 1> first{1};
  const std::array<int, 1> count{entry(9)};
  nc::put_vara_float(id, v_aklev, first, count, aklev);
  nc::put_vara_float(id, v_bklev, first, count, bklev);
  nc::put_vara_float(id, v_aklay, first, count, aklay);
  nc::put_vara_float(id, v_bklay, first, count, bklay);

  const std::span<const int> here;  // the index of a scalar
  const float pole_lat = thousandths(entry(14));
  nc::put_var1_float(id, pollon, here, thousandths(entry(13)));
  nc::put_var1_float(id, pollat, here, entry(14) > 0 ? std::min(90.0f, pole_lat) : std::max(-90.0f, pole_lat));
  nc::put_var1_float(id, lonmin, here, thousandths(entry(4)));
  nc::put_var1_float(id, lonmax, here, thousandths(entry(6)));
  nc::put_var1_float(id, latmin, here, std::max(-90.0f, thousandths(entry(5))));
  nc::put_var1_float(id, latmax, here, std::min(90.0f, thousandths(entry(3))));
  nc::put_var1_float(id, dellon, here, thousandths(entry(7)));
  nc::put_var1_float(id, dellat, here, thousandths(entry(8)));
  nc::put_var1_int(id, starty, here, start_date[0]);
  nc::put_var1_int(id, startm, here, start_date[1]);
  nc::put_var1_int(id, startd, here, start_date[2]);
  nc::put_var1_int(id, starth, here, start_date[3]);
  nc::put_var1_int(id, starts, here, start_date[4]);
  nc::put_var1_int(id, dattyp, here, entry(10));
  nc::put_var1_int(id, datver, here, entry(11));
  nc::put_var1_int(id, cstver, here, entry(12));
  nc::close(id);
}

}  // namespace tonguescan
