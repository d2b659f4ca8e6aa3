// Demo records for the studio's tests, loaded from document text with the
// handlers that need no GL (Variables, Scenes, Tracks), and document
// builders for clips and their cameras.
#pragma once
#include <string>

struct Demo;
struct XmlNode;

struct PreviewDemo {
    std::string text;
    XmlNode* root = nullptr;
    Demo* demo = nullptr;
    // Parses `xml` with the player's parser and dispatches every element of
    // every section of its root element to its handler.
    explicit PreviewDemo(std::string xml);
    ~PreviewDemo();
    PreviewDemo(const PreviewDemo&) = delete;
    PreviewDemo& operator=(const PreviewDemo&) = delete;
};

// A clip element; `camera` is its children (nine static zeros when empty).
std::string test_clip(int scene, int space_before, int length, int type = 0, int rtex = 0,
                      const std::string& camera = "");
// A Scene element without objects.
std::string test_scene(const std::string& name);
// The whole file (empty when it cannot be read).
std::string test_read_file(const std::string& path);
// A whole document: <Demo><Things>things</Things><Timeline>timeline</Timeline></Demo>.
std::string test_document(const std::string& things, const std::string& timeline);
