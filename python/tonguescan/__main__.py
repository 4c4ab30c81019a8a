"""python3 -m tonguescan plot FILE [--time T | --group G [--by B]] [--level L] [--hem nh|sh] -o map.png;
python3 -m tonguescan --version"""

import argparse
import math
import sys

exit_usage = 64  # sysexits' EX_USAGE, apart from the programs' 1 and 2
exit_bad_input = 1
exit_output = 2


class _Parser(argparse.ArgumentParser):
    def error(self, message):
        self.print_usage(sys.stderr)
        print(f"{self.prog}: {message}", file=sys.stderr)
        sys.exit(exit_usage)


def _parser():
    from . import _core

    p = _Parser(prog="python3 -m tonguescan", description="Streamer maps and tools of tonguescan.")
    # As the command says it: the version of the compiled core in use.
    p.add_argument("--version", action="version", version=f"tonguescan {_core.version}")
    sub = p.add_subparsers(dest="command", required=True, parser_class=_Parser)
    plot = sub.add_parser("plot", help="draw a polar stereographic map of the streamers of an output file",
                          description="Draws the streamers of a tonguescan_in data file, a tonguescan_out cell "
                                      "list or a climatology file, or the streamer frequency of a frequency file "
                                      "(in percent), on a polar stereographic map.")
    plot.add_argument("file", help="data file, cell list or climatology file")
    plot.add_argument("-o", "--output", default="map.png", help="image to write (default map.png)")
    plot.add_argument("--time", help="time to draw: a date as tonguescan --times takes it (YYYY-MM-DD[THH[:MM[:SS]]]), "
                                      "a value of the file or an index (default the first)")
    plot.add_argument("--group", help="group of a frequency file to draw: all, a season (DJF ...), a month (1 .. 12), "
                                      "a year, or an index (default the first); given with a climatology file, "
                                      "the frequency of that group, made as tonguescan frequency makes it")
    plot.add_argument("--by", choices=_groupings,
                      help="with --group on a climatology file: how its steps are grouped (default season for a "
                           "season's name, all for all)")
    plot.add_argument("--level", help="level to draw (default the first)")
    plot.add_argument("--hem", choices=["nh", "sh"], help="hemisphere to draw (default the file's)")
    plot.add_argument("--contour", metavar="CONTOURS",
                      help="contour file whose records of the drawn hemisphere code and level are drawn")
    plot.add_argument("--no-coast", action="store_true", help="draw no coastlines")
    plot.add_argument("--dpi", type=int, default=100, help="resolution of the image (default 100)")
    return p


_groupings = ["all", "season", "month", "year"]
_seasons = ("DJF", "MAM", "JJA", "SON")


class _Usage(Exception):
    pass


def _grouping(group, by):
    if by is not None:
        return by
    if group.upper() in _seasons:
        return "season"
    if group == "all":
        return "all"
    raise _Usage(f"--group {group} of a climatology file needs --by month or --by year")


def _is_climatology_file(path):
    """A climatology's CF file (its run status), not a frequency file."""
    import xarray as xr

    from . import _files

    if not _files._is_netcdf_path(path):
        return False
    with xr.open_dataset(path, decode_times=False) as ds:
        names = set(ds.variables)
    return bool({"status_nh", "status_sh"} & names) and not {"frequency_nh", "frequency_sh"} & names


def _frequency_of(path, by):
    """The frequencies of a climatology file, as tonguescan frequency writes
    them, in memory."""
    import os
    import tempfile

    import xarray as xr

    from . import _core

    with tempfile.TemporaryDirectory(prefix="tonguescan-") as d:
        out = os.path.join(d, "frequency.nc")
        _core.frequency_file(str(path), out, by)
        with xr.open_dataset(out) as ds:
            return ds.load()


def _contour_points(path, hem, level):
    """The records of a contour file as the program reads them: tonguescan_out's
    dated records (9 fields) or tonguescan_in's (6), told by the first line."""
    from . import _core

    with open(path) as f:
        first = next((line for line in f if line.strip()), "")
    sense = "out" if len(first.replace(",", " ").split()) == 9 else "in"
    wanted = None
    if level is not None:
        try:
            wanted = float(level)
        except ValueError:
            wanted = math.nan
        if not wanted.is_integer():
            raise ValueError(f"--level: {level!r} is not a level of a contour file (a whole number)")
        wanted = int(wanted)
    lon, lat = _core.contour_file_points(str(path), sense, hem, wanted)
    if not len(lon):
        raise ValueError(f"{path}: no contour records for hemisphere {hem} and level {level}")
    return lon, lat


def main(argv=None):
    args = _parser().parse_args(argv)
    from . import _files
    from ._plot import plot

    if args.by is not None and args.group is None:
        _parser().error("--by needs --group")
    try:
        contour = _contour_points(args.contour, args.hem, args.level) if args.contour else None
        what = args.file
        if args.group is not None and _is_climatology_file(args.file):
            what = _frequency_of(args.file, _grouping(args.group, args.by))
        plot(what, output=args.output, time=args.group if args.group is not None else args.time, level=args.level, hem=args.hem, contour=contour,
             coast=not args.no_coast, dpi=args.dpi)
    except _Usage as e:
        _parser().error(str(e))
    except (_files.FileFormatError, ValueError, OSError) as e:
        if isinstance(e, OSError) and getattr(e, "filename", None) == args.output:
            print(f"tonguescan plot: cannot write {args.output}: {e.strerror}", file=sys.stderr)
            return exit_output
        print(f"tonguescan plot: {e}", file=sys.stderr)
        return exit_bad_input
    print(args.output)
    return 0


if __name__ == "__main__":
    sys.exit(main())
