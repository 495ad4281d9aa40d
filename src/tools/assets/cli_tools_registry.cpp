// Plugs the command-line tools into the dispatcher's table.

#include "core/command_line.h"
#include "tools/assets/cli_tools.h"

namespace tavrin {

void registerCommandLineTools() {
    CommandLineTools& tools = commandLineTools();
    tools.extractCursorPngs = extractCursorPngs;
    tools.extractHvbVdx = extractHvbVdx;
    tools.exportVdxFrames = exportVdxFrames;
    tools.listRlIndex = listRlIndex;
    tools.dumpVdxFile = dumpVdxFile;
    tools.dumpHvbVdxInfo = dumpHvbVdxInfo;
    tools.makeVdxVideo = makeVdxVideo;
    tools.xmiTool = runXmiTool;
}

}  // namespace tavrin
