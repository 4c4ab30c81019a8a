#pragma once
// The streamer search along the middle copy of the tripled contour, and the
// refinement of each candidate base.

#include "driver/run.hpp"
#include "driver/variant.hpp"

namespace tonguescan {

// Walks start points over the middle copy, finds for each the farthest
// partner in the along-contour window whose base is short and whose chord
// lies on the variant's side, and refines every candidate. Leaves label 1 on
// the points of accepted streamers (entries 1..3m).
// The algorithm is a value of the call: the run is never changed to pick it.
void search_streamers(const Variant& v, Run& run, Algorithm algorithm);
// The same with run.algorithm (tests that set it on the run).
void search_streamers(const Variant& v, Run& run);

// The partner of start i: the farthest entry j (i < j < 3m) with
// 2000 <= |dist(i) - dist(j)| km, the scan stopping at the first j at 15000 km
// or more, whose base is shorter than 1500 km and whose chord passes; -1 if none.
// The fast scan's view of entries 1..3m on the unit sphere (a cheap first
// look at base lengths). search_streamers calls it; callers of find_partner
// on a contour they changed call it again.
void prepare_partner_scan(Run& run);

// Both algorithms give the same partner. The forms without an algorithm use
// run.algorithm (for the plain scan: its chord test).
int find_partner(const Variant& v, const Run& run, int i, Algorithm algorithm);
int find_partner(const Variant& v, const Run& run, int i);
int find_partner_reference(const Variant& v, const Run& run, int i, Algorithm chord_algorithm);
int find_partner_reference(const Variant& v, const Run& run, int i);
int find_partner_fast(const Variant& v, const Run& run, int i);

// With the exact point test: the flag that sample `sample` (1..20) of the
// chord from entry i to every entry of a block of the given box has, where
// the free cells prove one flag for all of them, else -1. After
// prepare_partner_scan.
int block_sample_flag(const Run& run, int i, const Run::Box& box, int sample);

// Refines the candidate (a, b): slides the base points inward and outward
// until nothing moves (at most 201 passes), then rejects it when twice its
// base exceeds its length along the contour. Labels a..b are 1 on return
// when accepted and 0 when rejected; a and b hold the refined base.
// Returns the number of passes run (1 to 201).
int refine_base(const Variant& v, Run& run, int& a, int& b, Algorithm algorithm);
int refine_base(const Variant& v, Run& run, int& a, int& b);

}  // namespace tonguescan
