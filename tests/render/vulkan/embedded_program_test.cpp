#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "render/vulkan/embedded_programs.h"

namespace tavrin {
namespace {

// Just enough of a SPIR-V reader to check the module's contract with the
// back end: version, capability, instruction set, entry point, workgroup
// size, resource bindings, push constants and the absence of debug names.
struct ModuleFacts {
    std::uint32_t magic = 0;
    std::uint32_t version = 0;
    std::set<std::uint32_t> capabilities;
    std::vector<std::string> imports;
    std::vector<std::pair<std::uint32_t, std::string>> entryPoints;  // execution model, name
    std::vector<std::uint32_t> localSize;
    std::map<std::uint32_t, std::uint32_t> bindings;        // variable id -> binding
    std::map<std::uint32_t, std::uint32_t> descriptorSets;  // variable id -> set
    std::map<std::uint32_t, std::uint32_t> storageClasses;  // variable id -> storage class
    std::map<std::uint32_t, std::uint32_t> variableTypes;   // variable id -> pointer type
    std::map<std::uint32_t, std::uint32_t> pointees;        // pointer type -> pointee
    std::map<std::uint32_t, std::vector<std::uint32_t>> memberOffsets;  // struct id -> offsets
    std::set<std::uint32_t> nonWritable;  // struct ids with a NonWritable member
    std::map<std::uint32_t, std::uint32_t> imageFormats;  // image type id -> format
    std::size_t debugNames = 0;
    bool wellFormed = true;
};

std::string literalString(const std::uint32_t* words, std::size_t count) {
    std::string text(reinterpret_cast<const char*>(words), count * 4);
    return text.substr(0, text.find('\0'));
}

ModuleFacts readModule(std::span<const std::uint32_t> words) {
    ModuleFacts facts;
    if (words.size() < 5) {
        facts.wellFormed = false;
        return facts;
    }
    facts.magic = words[0];
    facts.version = words[1];
    for (std::size_t at = 5; at < words.size();) {
        const std::uint32_t count = words[at] >> 16;
        const std::uint32_t opcode = words[at] & 0xFFFF;
        if (count == 0 || at + count > words.size()) {
            facts.wellFormed = false;
            break;
        }
        const std::uint32_t* op = &words[at];
        switch (opcode) {
            case 17: facts.capabilities.insert(op[1]); break;                        // OpCapability
            case 11: facts.imports.push_back(literalString(op + 2, count - 2)); break;  // OpExtInstImport
            case 15: facts.entryPoints.emplace_back(op[1], literalString(op + 3, count - 3)); break;
            case 16:  // OpExecutionMode
                if (op[2] == 17) facts.localSize.assign(op + 3, op + 6);
                break;
            case 5:   // OpName
            case 6:   // OpMemberName
            case 7:   // OpString
            case 8:   // OpLine
                ++facts.debugNames;
                break;
            case 71:  // OpDecorate
                if (op[2] == 33) facts.bindings[op[1]] = op[3];
                if (op[2] == 34) facts.descriptorSets[op[1]] = op[3];
                break;
            case 72:  // OpMemberDecorate
                if (op[3] == 35) facts.memberOffsets[op[1]].push_back(op[4]);
                if (op[3] == 24) facts.nonWritable.insert(op[1]);
                break;
            case 25: facts.imageFormats[op[1]] = op[8]; break;  // OpTypeImage
            case 32: facts.pointees[op[1]] = op[3]; break;      // OpTypePointer
            case 59:                                            // OpVariable
                facts.variableTypes[op[2]] = op[1];
                facts.storageClasses[op[2]] = op[3];
                break;
            default: break;
        }
        at += count;
    }
    return facts;
}

TEST(RgbToImageProgram, IsAVulkan10ComputeModuleWithTheBackEndsLayout) {
    const auto program = rgbToImageProgram();
    ASSERT_GT(program.size(), 5u);
    const ModuleFacts facts = readModule(program);
    ASSERT_TRUE(facts.wellFormed);
    EXPECT_EQ(facts.magic, 0x07230203u);
    EXPECT_EQ(facts.version, 0x00010000u);  // SPIR-V 1.0
    EXPECT_TRUE(facts.capabilities.count(1));  // Shader
    EXPECT_EQ(facts.imports, std::vector<std::string>{"GLSL.std.450"});
    ASSERT_EQ(facts.entryPoints.size(), 1u);
    EXPECT_EQ(facts.entryPoints[0].first, 5u);  // GLCompute
    EXPECT_EQ(facts.entryPoints[0].second, "main");
    EXPECT_EQ(facts.localSize, (std::vector<std::uint32_t>{8, 8, 1}));
    EXPECT_EQ(facts.debugNames, 0u);

    // Binding 0: a read-only storage buffer; binding 1: the rgba8 storage
    // image (glslang declares it rgba32f; the build declares it again); both
    // in set 0.
    std::map<std::uint32_t, std::uint32_t> byBinding;  // binding -> variable
    for (const auto& [variable, binding] : facts.bindings) byBinding[binding] = variable;
    ASSERT_EQ(byBinding.size(), 2u);
    for (const auto& [binding, variable] : byBinding) EXPECT_EQ(facts.descriptorSets.at(variable), 0u);

    const std::uint32_t buffer = byBinding.at(0);
    const std::uint32_t bufferStruct = facts.pointees.at(facts.variableTypes.at(buffer));
    // A storage buffer: Uniform with BufferBlock in SPIR-V 1.0, or StorageBuffer.
    EXPECT_TRUE(facts.storageClasses.at(buffer) == 2 || facts.storageClasses.at(buffer) == 12);
    EXPECT_TRUE(facts.nonWritable.count(bufferStruct));

    const std::uint32_t image = byBinding.at(1);
    EXPECT_EQ(facts.storageClasses.at(image), 0u);  // UniformConstant
    EXPECT_EQ(facts.imageFormats.at(facts.pointees.at(facts.variableTypes.at(image))), 4u);  // Rgba8

    // Push constants: width at 0, height at 4.
    std::uint32_t pushStruct = 0;
    for (const auto& [variable, storage] : facts.storageClasses) {
        if (storage == 9) pushStruct = facts.pointees.at(facts.variableTypes.at(variable));
    }
    ASSERT_NE(pushStruct, 0u);
    EXPECT_EQ(facts.memberOffsets.at(pushStruct), (std::vector<std::uint32_t>{0, 4}));
}

TEST(RaycastProgram, IsAVulkan10ComputeModuleWithTheRaycastLayout) {
    const auto program = raycastProgram();
    ASSERT_GT(program.size(), 5u);
    const ModuleFacts facts = readModule(program);
    ASSERT_TRUE(facts.wellFormed);
    EXPECT_EQ(facts.magic, 0x07230203u);
    EXPECT_EQ(facts.version, 0x00010000u);
    EXPECT_TRUE(facts.capabilities.count(1));
    EXPECT_EQ(facts.imports, std::vector<std::string>{"GLSL.std.450"});
    ASSERT_EQ(facts.entryPoints.size(), 1u);
    EXPECT_EQ(facts.entryPoints[0].first, 5u);
    EXPECT_EQ(facts.entryPoints[0].second, "main");
    EXPECT_EQ(facts.localSize, (std::vector<std::uint32_t>{8, 8, 1}));
    EXPECT_EQ(facts.debugNames, 0u);

    // Binding 0: the maze, a read-only storage buffer; binding 1: the
    // write-only rgba8 image; binding 2, the ghost block, is a read-only
    // storage buffer where the program reads it. All in set 0.
    std::map<std::uint32_t, std::uint32_t> byBinding;
    for (const auto& [variable, binding] : facts.bindings) byBinding[binding] = variable;
    ASSERT_TRUE(byBinding.count(0) && byBinding.count(1));
    EXPECT_LE(byBinding.size(), 3u);
    for (const auto& [binding, variable] : byBinding) EXPECT_EQ(facts.descriptorSets.at(variable), 0u);
    for (std::uint32_t binding : {0u, 2u}) {
        if (!byBinding.count(binding)) continue;
        const std::uint32_t buffer = byBinding.at(binding);
        EXPECT_TRUE(facts.storageClasses.at(buffer) == 2 || facts.storageClasses.at(buffer) == 12) << binding;
        EXPECT_TRUE(facts.nonWritable.count(facts.pointees.at(facts.variableTypes.at(buffer)))) << binding;
    }
    // The image the back end binds is rgba8 (glslang declares it rgba32f;
    // the build declares it again).
    const std::uint32_t image = byBinding.at(1);
    EXPECT_EQ(facts.storageClasses.at(image), 0u);
    EXPECT_EQ(facts.imageFormats.at(facts.pointees.at(facts.variableTypes.at(image))), 4u);

    // Push constants: the sixteen 4-byte fields of RaycastConstants.
    std::uint32_t pushStruct = 0;
    for (const auto& [variable, storage] : facts.storageClasses) {
        if (storage == 9) pushStruct = facts.pointees.at(facts.variableTypes.at(variable));
    }
    ASSERT_NE(pushStruct, 0u);
    std::vector<std::uint32_t> offsets;
    for (std::uint32_t offset = 0; offset < 64; offset += 4) offsets.push_back(offset);
    EXPECT_EQ(facts.memberOffsets.at(pushStruct), offsets);
}

}  // namespace
}  // namespace tavrin
