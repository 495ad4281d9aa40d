// Seed files for fuzz_mask_frame: frame files as the painting saves them.
#include <string>

#include "support/vdx_writer.h"
#include "tools/assets/mask_project.h"

namespace tavrin::fuzzseeds {

using testing::Bytes;

std::vector<Bytes> maskFrameSeeds() {
    MaskProject project;
    project.sourceKey = "00000000000000ff-3";
    project.sourceName = "CLIP.VDX";
    project.sourceBytes = {1, 2, 3};
    project.width = 4;
    project.height = 2;
    project.frameCount = 3;
    project.ok = true;
    auto seed = [](const std::string& text) { return Bytes(text.begin(), text.end()); };
    return {
        seed(maskFrameText(project, 1, 2, Bytes{255, 0, 1, 1, 0, 0, 0, 255}, Bytes{255, 0, 0, 0, 255, 255, 0, 255})),
        seed(maskFrameText(project, 1, 0, Bytes(8, 0), Bytes(8, 255))),
        seed("{\"frame\": 1}"),
    };
}

}  // namespace tavrin::fuzzseeds
