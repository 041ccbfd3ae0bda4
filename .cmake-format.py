# cmake-format's settings for every CMakeLists.txt and *.cmake file
# (scripts/format.sh): the width of .clang-format, arguments filled onto
# lines rather than stood one per line.
with section("parse"):
  # The project's own functions, so that their keywords group arguments.
  additional_commands = {
    "mireth_fuzz": {"pargs": 1, "kwargs": {"SOURCES": "*", "LIBS": "*"}},
    "mireth_test": {"pargs": "1+"},
    "mireth_bench": {"pargs": "1+"},
  }

with section("format"):
  line_width = 100
  tab_size = 2
  max_pargs_hwrap = 1000
  max_subgroups_hwrap = 1000
  max_rows_cmdline = 1000
  dangle_parens = False

with section("markup"):
  # Comments are prose written by hand: leave them as they are.
  enable_markup = False
