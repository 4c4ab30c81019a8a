"""python3 -m tonguescan plot FILE [--time T | --group G] [--level L] [--hem nh|sh] -o map.png;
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
                                      "a year, or an index (default the first)")
    plot.add_argument("--level", help="level to draw (default the first)")
    plot.add_argument("--hem", choices=["nh", "sh"], help="hemisphere to draw (default the file's)")
    plot.add_argument("--contour", metavar="CONTOURS",
                      help="contour file whose records of the drawn hemisphere code and level are drawn")
    plot.add_argument("--no-coast", action="store_true", help="draw no coastlines")
    plot.add_argument("--dpi", type=int, default=100, help="resolution of the image (default 100)")
    return p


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

    try:
        contour = _contour_points(args.contour, args.hem, args.level) if args.contour else None
        plot(args.file, output=args.output, time=args.group if args.group is not None else args.time, level=args.level, hem=args.hem, contour=contour,
             coast=not args.no_coast, dpi=args.dpi)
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
