#pragma once
// The title scene's page state and its one page.
#include <array>
#include <cstdint>
#include <memory>

class THypertexte {
 public:
  std::array<int32_t, 20> PageEntries{};
  int32_t CurrentPage = 0;

  // Selects page n and draws it.
  void ShowPage(int32_t n);
};

// Empty until the title scene starts; kept until the program ends.
extern std::unique_ptr<THypertexte> PageState;

// Draws one frame of the title page when page is 0; any other page draws nothing.
void DrawTitlePage(int32_t entry, int32_t page);
