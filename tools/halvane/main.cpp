// ts_halvane_documents OUTPUT_FOLDER: writes the five embedded documents of "Halvane 64X"
// ("dsp.ts.xml", "parameters.ts.xml", "database.ts.xml", "factory.ts.xml", "gui.ts.json") into the
// folder. The committed copies live in resources/; regenerate them with
//   build/test/tools/halvane/ts_halvane_documents resources

#include "tools/halvane/generated_documents.h"

#include <fstream>
#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: ts_halvane_documents OUTPUT_FOLDER\n";
        return 2;
    }
    for (const auto& [name, text] : halvane::generatedDocuments())
    {
        const std::string path = std::string(argv[1]) + "/" + name;
        std::ofstream file(path, std::ios::binary);
        file << text;
        if (!file.flush())
        {
            std::cerr << "cannot write " << path << '\n';
            return 1;
        }
    }
    return 0;
}
