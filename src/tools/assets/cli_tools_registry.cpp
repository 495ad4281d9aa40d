// Plugs the command-line tools into the dispatcher's table.

#include "tools/assets/cli_tools.h"
#include "tools/assets/command_line_tools.h"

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
