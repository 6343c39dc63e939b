// w_mpt on inputs that make its powers meet zero, infinite, negative and NaN
// bases: which component weights, groups and row fields come out zero, NaN,
// infinite or negative, with no stop and the rest of the row intact.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <random>
#include <sstream>
#include <string>

#include "record.hpp"
#include "w_mpt.hpp"

namespace {

namespace fs = std::filesystem;

const double nan = std::numeric_limits<double>::quiet_NaN();

// One pass of the sample aircraft at its first gross weight.
struct inputs {
    double rho = 0.0023769, vel = 400.0, sw = 175.0, wfw = 500.0, nzult = 5.7, wdg = 1400.0;
    double ar = 7.0, l = 30.0, d = 4.5, wen = 300.0, nen = 2.0, bw = std::sqrt(7.0 * 175.0);
    double np = 4.0;
};

// Classes: P positive finite, Z zero, N NaN, I +infinity, M negative finite.
char classify(double v) {
    if (std::isnan(v)) return 'N';
    if (std::isinf(v)) return v > 0 ? 'I' : '?';
    if (v == 0) return 'Z';
    return v > 0 ? 'P' : 'M';
}

// A G13.8 field of the row, classified the same way; a negative value
// cannot be shown and fills its field with asterisks.
char classify_field(const std::string& field) {
    if (field == std::string(13, '*')) return 'M';
    return classify(std::strtod(field.c_str(), nullptr));
}

// Runs the routine in a directory of its own and gives back the one row it wrote.
class WMpt : public ::testing::Test {
protected:
    void SetUp() override {
        old_dir_ = fs::current_path();
        dir_ = fs::temp_directory_path() /
               ("w_mpt_test_" + std::to_string(std::random_device{}()));
        fs::create_directories(dir_);
        fs::current_path(dir_);
    }
    void TearDown() override {
        fs::current_path(old_dir_);
        fs::remove_all(dir_);
    }
    std::string run(const inputs& in, double out[5]) {
        rec::open_unit(2, "table", "unknown", "formatted");
        weights::w_mpt(in.rho, in.vel, in.sw, in.wfw, in.nzult, in.wdg, in.ar, in.l, in.d, in.wen,
                       in.nen, in.bw, in.np, out[0], out[1], out[2], out[3], out[4]);
        rec::close_unit(2);
        std::ifstream f("table", std::ios::binary);
        std::stringstream text;
        text << f.rdbuf();
        std::string row = text.str();
        // One record: drop its line end, whichever the platform uses.
        while (!row.empty() && (row.back() == '\n' || row.back() == '\r')) row.pop_back();
        return row;
    }

private:
    fs::path old_dir_, dir_;
};

struct special_case {
    const char* name;
    void (*change)(inputs&);
    // wwing wht wvt wfus wmaingr wnosegr wengine wfuelsys wflightcon
    // whydraulics wavionics welec wacai, then wempty (the row's 14 fields)
    const char* row;
    // wstruct wlg wprop wequip wempty (the results)
    const char* groups;
};

const special_case special_cases[] = {
    {"ordinary", [](inputs&) {}, "PPPPPPPPPPPPPP", "PPPPP"},
    // wfw^0.0035 is 0; vi / vt is 0 / 0.
    {"no fuel", [](inputs& in) { in.wfw = 0; }, "ZPPPPPPNPPPNPN", "PPNNN"},
    // sf and both gear lengths are 0, and (l / d)^-0.072 of +inf is 0.
    {"no diameter", [](inputs& in) { in.d = 0; }, "PPPZZZPPPPPPPP", "PZPPP"},
    // sf overflows, but both gear lengths, (d x 0.5) x 12 = 1.2e308, do not:
    // d x 12 first would.
    {"huge diameter", [](inputs& in) { in.d = 2e307; }, "PPPIPPPPPPPPPI", "IPPPI"},
    // sf^1.086 is 0 but lt^-0.051 is +inf; l^1.536 is 0.
    {"no length", [](inputs& in) { in.l = 0; }, "PPPNPPPPZPPPPN", "NPPPN"},
    // q and the Mach number are 0.
    {"no speed", [](inputs& in) { in.vel = 0; }, "ZZZZPPPPPPPPZP", "ZPPPP"},
    // q as for +400, but a negative Mach number to a fractional power.
    {"negative speed", [](inputs& in) { in.vel = -400; }, "PPPPPPPPPPPPNN", "PPPNN"},
    // nzult * wdg and nl * wl are negative bases.
    {"negative load factor", [](inputs& in) { in.nzult = -5.7; }, "NNNNNNPPNPPPPN", "NNPNN"},
    {"no engines", [](inputs& in) { in.nen = 0; }, "PPPPPPZZPPPPPP", "PPZPP"},
    {"no passengers", [](inputs& in) { in.np = 0; }, "PPPPPPPPPPPPZP", "PPPPP"},
    // Only the engines and the fuel system do not depend on the gross weight.
    {"NaN gross weight", [](inputs& in) { in.wdg = nan; }, "NNNNNNPPNNNNNN", "NNPNN"},
    // A negative engine weight can't be shown: 13 asterisks, rest of the row as usual.
    {"negative engine count", [](inputs& in) { in.nen = -1; }, "PPPPPPMNPPPNPN", "PPNNN"},
};

// The fields of a row and the five results, classified.
void expect_classes(const std::string& row, const double out[5], const char* want_row,
                    const char* want_groups) {
    ASSERT_EQ(row.size(), 209u);
    std::string fields;
    for (int i = 0; i < 14; ++i) {
        const std::size_t start = 1 + 15 * i;
        fields += classify_field(row.substr(start, 13));
        if (i < 13) {
            EXPECT_EQ(row.substr(start + 13, 2), "  ") << "after field " << i + 1;
        }
    }
    EXPECT_EQ(row[0], ' ');
    EXPECT_EQ(fields, want_row);

    std::string groups;
    for (int i = 0; i < 5; ++i) groups += classify(out[i]);
    EXPECT_EQ(groups, want_groups);
}

TEST_F(WMpt, SpecialValuesFlowIntoWeightsGroupsAndRow) {
    for (const special_case& c : special_cases) {
        SCOPED_TRACE(c.name);
        inputs in;
        c.change(in);
        double out[5];
        const std::string row = run(in, out);
        expect_classes(row, out, c.row, c.groups);
    }
}

// Subnormal inputs, in the default mode and under flush-to-zero and
// denormals-are-zero, where they count as zero wherever they enter: also in
// pow, and where the wing divides the aspect ratio by the squared cosine of
// a sweep that is always 0, a division no build may fold away.
struct subnormal_case {
    const char* name;
    void (*change)(inputs&);
    const char* row;
    const char* groups;
    const char* row_flushed;
    const char* groups_flushed;
};

const subnormal_case subnormal_cases[] = {
    // Under the mode the wing's base and both tails' aspect ratios are 0.
    {"subnormal aspect ratio", [](inputs& in) { in.ar = 1e-310; }, "PPPPPPPPPPPPPP", "PPPPP",
     "ZZZPPPPPPPPPPP", "PPPPP"},
    // A negative engine count, or under the mode a zero one.
    {"negative subnormal engine count", [](inputs& in) { in.nen = -1e-315; }, "PPPPPPMNPPPNPN",
     "PPNNN", "PPPPPPZZPPPPPP", "PPZPP"},
};

TEST_F(WMpt, SubnormalInputsCountAsZeroOnlyUnderTheFlushMode) {
    for (const subnormal_case& c : subnormal_cases) {
        for (const bool flushed : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (flushed ? ", flushed" : ", default mode"));
            inputs in;
            c.change(in);
            double out[5];
            std::optional<rec::scoped_fp_mode> mode;
            if (flushed) mode.emplace(rec::fp_mode::subnormals_flushed);
            const std::string row = run(in, out);
            expect_classes(row, out, flushed ? c.row_flushed : c.row,
                           flushed ? c.groups_flushed : c.groups);
        }
    }
}

// The groups to the last bit, for aircraft whose values make a changed
// literal, a regrouped product or sum, or a factor taken in another order
// change at least one group in at least one row. The groups are the
// equations evaluated as written; the two platforms' power functions agree
// on these rows (elsewhere they may differ in the last bit).
struct exact_case {
    double rho, vel, sw, wfw, nzult, wdg, ar, l, d, wen, nen, np;
    double groups[5];  // wstruct wlg wprop wequip wempty
};

const exact_case exact_cases[] = {
    {0.0021, 169.0, 203.0, 529.0, 5.4, 2262.0, 7.1, 35.0, 5.8, 171.0, 3.0, 6.0,
     {875.1799661224471, 259.63989910273654, 940.6371831819858, 372.5416771908845,
      2447.9987255980536}},
    {0.0022, 207.0, 205.0, 363.0, 5.4, 2361.0, 9.6, 24.0, 5.3, 245.0, 3.0, 4.0,
     {803.4964482901112, 255.90320454095854, 1274.9533297728176, 329.3196135230287,
      2663.6725961269162}},
    {0.0022, 430.0, 153.0, 548.0, 6.1, 1628.0, 9.1, 36.0, 4.9, 188.0, 3.0, 3.0,
     {981.4607206924728, 205.3787331075383, 1022.8673049872409, 293.25955427237574,
      2502.9663130596277}},
    {0.0022, 441.0, 171.0, 522.0, 4.3, 2794.0, 7.8, 34.0, 4.8, 190.0, 3.0, 1.0,
     {992.2896874428646, 233.27134786008716, 1030.3364300003, 338.03118706542017,
      2593.928652368672}},
    {0.0024, 446.0, 201.0, 536.0, 5.4, 3510.0, 9.5, 21.0, 4.8, 180.0, 3.0, 3.0,
     {997.2956879750512, 324.72478590771675, 984.012379365027, 406.464378197349,
      2712.497231445144}},
    {0.0022, 342.0, 237.0, 260.0, 5.4, 4538.0, 7.9, 28.0, 5.4, 318.0, 3.0, 1.0,
     {1237.9985280802148, 414.81399573383067, 1600.733854640725, 440.01783561049655,
      3693.564214065267}},
};

TEST_F(WMpt, GroupsToTheLastBit) {
    for (const exact_case& c : exact_cases) {
        SCOPED_TRACE(c.wdg);
        const inputs in{c.rho, c.vel, c.sw, c.wfw, c.nzult, c.wdg, c.ar, c.l, c.d, c.wen, c.nen,
                        std::sqrt(c.ar * c.sw), c.np};
        double out[5];
        run(in, out);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(out[i], c.groups[i]) << "group " << i + 1;
    }
}

TEST_F(WMpt, EmptyWeightIsTheSumOfTheStoredGroups) {
    inputs in;
    double out[5];
    const std::string row = run(in, out);
    EXPECT_EQ(out[4], out[0] + out[1] + out[2] + out[3]);
    // The first pass of the sample aircraft: an empty weight of 2225.0072 lb.
    EXPECT_EQ(row.substr(196, 13), "2225.0072    ");
}

}  // namespace
