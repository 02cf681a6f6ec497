/*
 * Draws the title scene one frame per call: ShowPage picks the page's entry, and DrawTitlePage
 * clears the surface, places the title and the button, then presents the result. The button's
 * angle and direction live outside the function, so each frame continues the walk of the last.
 */
#include "app/Structure.h"

#include "app/FenetreForm.h"
#include "core/MenuDesign.h"
#include "core/Scene.h"

std::unique_ptr<THypertexte> PageState;

void THypertexte::ShowPage(int32_t n) {
  CurrentPage = n;
  // An n outside 0..19 gets entry 0 instead of reading past the array.
  int32_t entry = (n >= 0 && n < static_cast<int32_t>(PageEntries.size())) ? PageEntries[n] : 0;
  DrawTitlePage(entry, n);
}

void DrawTitlePage(int32_t /*entry*/, int32_t page) {
  if (page != 0) return;
  TFenetre* window = Fenetre;
  // Once Quit has destroyed the scene there is nothing to draw on.
  if (window == nullptr || window->DXDraw == nullptr) return;
  dx::TDXDraw* draw = window->DXDraw;

  draw->Surface()->Fill(0xFFFFFF);
  if (!draw->CanDraw()) window->CloseRestoringScreen();

  auto* title = window->DXImageList->Items().Find("Titre");
  int r = SceneRandom->Draw(3);
  title->Draw(draw->Surface(), (draw->Display.Width - title->Width()) / 2, core::kTitleTop + r, 0);

  auto* button = window->DXImageList->Items().Find("Bouton");
  core::WalkState walk{ButtonAngle, ButtonDirection};
  int change = SceneRandom->Draw(20);
  int step = SceneRandom->Draw(5);
  core::StepWalk(walk, change, step);
  ButtonAngle = walk.ButtonAngle;
  ButtonDirection = walk.ButtonDirection;
  // The walk goes on during a pause and only the shown angle holds, so on resuming the button
  // jumps to the current ButtonAngle.
  if (!RotationPaused) DisplayedAngle = ButtonAngle;

  button->DrawRotate(draw->Surface(), core::kButtonCentreX, core::kButtonCentreY, button->Width(),
                     button->Height(), 0, 0.5, 0.5, DisplayedAngle);
  draw->Present();
}
