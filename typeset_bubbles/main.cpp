// The batch typesetting command: letters magenta-bubble pages from a page script.
#include <iostream>

#include "export/batch_encoder.h"
#include "typeset_bubbles/batch_options.h"
#include "typeset_bubbles/batch_run.h"

int main(int argc, char** argv) {
  const typeset::ParsedArgs args = typeset::parse_args(argc, argv);
  // A negative exit code lets the batch run; zero ends here with the message on standard output, a
  // positive code with it on standard error.
  if (args.exit_code >= 0) {
    (args.exit_code == 0 ? std::cout : std::cerr) << args.message;
    return args.exit_code;
  }
  // A missing layers option counts as "both", and text that parse_formats rejects also falls back
  // to Both instead of stopping the run.
  const typeset::LayeredEncoder layered =
      layered::batch_encoder(layered::parse_formats(args.options.layers.value_or("both")).value_or(layered::Formats::Both));
  return typeset::run_batch(args.options, std::cout, std::cerr, &layered);
}
