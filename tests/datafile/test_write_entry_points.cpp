// The explicit-length C entry points.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "datafile/cpp_entry_points.hpp"
#include "datafile/lifecycle.hpp"
#include "write_support.hpp"

namespace tonguescan {
namespace {

using testing::ncdump;
using testing::ncdump_values;

// Calls the C entry points with pointers for all arguments and a separate length for each text,
// then judges them by ierr, by the files on disk and by what ncdump prints. The fixture makes a
// scratch directory the working directory, so a bare name such as "abc" lands there. The id from
// cpp_crecdf links the later cpp_putdef and cpp_putdat calls, and clscdf closes the file before
// ncdump reads it.
class EntryPoints : public testing::DataFileTestInDir {};

TEST_F(EntryPoints, TextsAreFieldsOfExactlyTheGivenLength) {
  // Neither text is NUL-terminated where its length ends.
  const char name[] = "abcXYZ";
  // With length 7 only "abc_cst" may be stored; a read up to the NUL would bring in the three Q
  // characters as well.
  const char constants[] = "abc_cstQQQ";
  const int name_length = 3, constants_length = 7, ndim = 2;
  const std::array<float, 2> lo{1.0f, 2.0f}, hi{3.0f, 4.0f};
  int id = -1, ierr = -1;
  cpp_crecdf(name, &name_length, &id, lo.data(), hi.data(), &ndim, constants, &constants_length, &ierr);
  ASSERT_EQ(ierr, 0);

  const char var[] = "STREAMERjunk";
  const int var_length = 8, four = 4;
  const float missing = -999.99f;
  // Sizes 2, 1, 1 make one time slice two floats long, which is just what data holds further down.
  const std::array<int, 4> sizes{2, 1, 1, 0};
  const std::array<float, 4> zero{};
  cpp_putdef(&id, var, &var_length, &four, &missing, sizes.data(), zero.data(), zero.data(), zero.data(), &ierr);
  ASSERT_EQ(ierr, 0);
  const float time = 3.0f;
  const int level = 0;
  const std::array<float, 2> data{7.0f, 8.0f};
  cpp_putdat(&id, var, &var_length, &time, &level, data.data(), &ierr);
  ASSERT_EQ(ierr, 0);
  clscdf(id, ierr);

  // A file of this name would mean that the length 3 was ignored and the buffer read up to its
  // NUL.
  EXPECT_FALSE(std::filesystem::exists("abcXYZ"));
  const std::string cdl = ncdump("-h", "abc");
  EXPECT_NE(cdl.find(":constants_file_name = \"abc_cst\" ;"), std::string::npos) << cdl;
  EXPECT_NE(cdl.find("float STREAMER(time, dimz_STREAMER, dimy_STREAMER, dimx_STREAMER) ;"), std::string::npos);
  EXPECT_EQ(ncdump_values("abc", "STREAMER"), (std::vector<std::string>{"7", "8"}));
}

TEST_F(EntryPoints, NegativeLengthsCountAsEmptyTexts) {
  const int negative = -5, zero_dims = 0;
  int id = 0, ierr = 0;
  // Empty file name: the create fails. Empty constants name: stored as an
  // empty text, since it is not "0".
  ::testing::internal::CaptureStdout();
  // Length -5 hides the readable text "file", so no file of that name may appear.
  cpp_crecdf("file", &negative, &id, nullptr, nullptr, &zero_dims, "0", &negative, &ierr);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            " ERROR: An error occurred while attempting to create the data file in subroutine crecdf.\n");
  EXPECT_NE(ierr, 0);
  EXPECT_FALSE(std::filesystem::exists("file"));

  const int four = 4;
  // The buffer holds "0", which at length 1 would mean no constants name; at length -5 it is empty
  // and the attribute is written.
  cpp_crecdf("file", &four, &id, nullptr, nullptr, &zero_dims, "0", &negative, &ierr);
  ASSERT_EQ(ierr, 0);
  clscdf(id, ierr);
  EXPECT_EQ(ncdump("-h", "file"), "netcdf file {\n\n// global attributes:\n\t\t:constants_file_name = \"\" ;\n}\n");
}

TEST_F(EntryPoints, NullArgumentsAreRefusedWithoutACrash) {
  int ierr = 0;
  const int one = 1, zero_dims = 0, id = 0;
  const float f = 0.0f;
  // The null ndim is what brings status 10 here: the later call for "y" also has a null id and
  // null domain arrays, and it creates its file.
  cpp_crecdf("x", &one, nullptr, nullptr, nullptr, nullptr, "0", &one, &ierr);
  EXPECT_EQ(ierr, 10);
  ierr = 0;
  cpp_putdef(&id, "V", &one, &one, &f, nullptr, nullptr, nullptr, nullptr, &ierr);
  EXPECT_EQ(ierr, 10);
  ierr = 0;
  cpp_putdat(&id, "V", &one, nullptr, &zero_dims, nullptr, &ierr);
  EXPECT_EQ(ierr, 10);
  // Null outputs: the call still runs.
  cpp_crecdf("y", &one, nullptr, nullptr, nullptr, &zero_dims, "0", &one, nullptr);
  EXPECT_TRUE(std::filesystem::exists("y"));
  // Domain arrays missing for two axes: crecdf refuses them.
  const int two = 2;
  ::testing::internal::CaptureStdout();
  // Null domain arrays are accepted for "y" because ndim 0 needs no values; with ndim 2 they are
  // an error.
  cpp_crecdf("z", &one, nullptr, nullptr, nullptr, &two, "0", &one, &ierr);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(ierr, 10);
  EXPECT_FALSE(std::filesystem::exists("z"));
}

}  // namespace
}  // namespace tonguescan
