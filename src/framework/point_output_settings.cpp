#include "framework/point_output_settings.h"

#include <string>
#include <vector>

#include "framework/point_output_parsers.h"
#include "framework/string_helpers.h"

namespace tavrin {

SpecialOutputFile ReadSpecialOutputFile(std::string_view block, const PointOutputContext& context) {
  const std::string header = ParseWordValue(block, "header");
  std::string fileName = ParseWordValue(block, "filename");
  MakePath(context.outputDirectory, fileName);

  // The first block extracted begins behind the file block's own "{" and
  // so also holds the header and file name; the keys are found by name.
  std::vector<SpecialOutputEntity> entities;
  std::string rest(block);
  while (rest.find("entity") != std::string::npos) {
    const std::string entityText = ExtractBraceBlock(rest);
    entities.push_back(ReadSpecialOutputEntity(entityText, context));
  }

  SpecialOutputFile file(context.log, header, std::move(fileName), std::move(entities), context.subSteps);
  if (context.instanceNumber == 0) file.WriteHeader();
  return file;
}

}  // namespace tavrin
