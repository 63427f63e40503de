// Inputs and floors for the whole-process figures of process_bench.sh:
//   write-csv ROWS FILE     a creator list of ROWS rows, as a run saves it
//   write-page BYTES FILE   a profile page of about BYTES bytes

#include <fstream>
#include <iostream>
#include <string>

#include "creator_csv_data.h"
#include "creator_list/creator_csv.h"
#include "email_bench_data.h"

int main(int argc, char** argv) {
  const std::string command = argc == 4 || argc == 3 ? argv[1] : "";
  if (command == "write-csv" && argc == 4) {
    pellmoor::creator_list::save_creator_csv(argv[3], pellmoor::bench::creator_header(),
                                             pellmoor::bench::creator_rows(std::stoul(argv[2])));
    return 0;
  }
  if (command == "write-page" && argc == 4) {
    std::ofstream(argv[3], std::ios::binary) << pellmoor::bench::realistic_profile_page(std::stoul(argv[2]));
    return 0;
  }
  std::cerr << "Usage: process_bench_files write-csv ROWS FILE | write-page BYTES FILE\n";
  return 2;
}
