/*
 * Runs a pipe puzzle on a square grid: it lays a random path from a valve in the first column to a
 * tank in the last, turns the pieces at random, and lets the player turn them back and open the
 * valve. Reset clears the grid and generates the path; clicks and keys go through OnCellClicked to
 * RotateCell, and CheckAns compares the result with the answer. OnStartClicked starts FillPipes,
 * which re-arms itself until the tank is full and the solve is reported. kind_, m_Path, m_Ans and
 * m_Orientations describe one path and must be refilled together.
 */
#include "tasks/PipeTask.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/GameObject.h"
#include "engine/Random.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "match/SoundClips.h"
#include "match/Sounds.h"
#include "tasks/Widgets.h"

namespace tasks {

namespace {

using PO = FixThePipesTask::PipeOrientation;
using Cell = FixThePipesTask::Cell;

// Rows count downward from the top, so kDown adds 1 to the row. There is no step to the left.
constexpr Cell kRight{1, 0};
constexpr Cell kDown{0, 1};
constexpr Cell kUp{0, -1};

constexpr engine::Color kMetal{0.62f, 0.68f, 0.8f, 1};
constexpr engine::Color kWater{0.25f, 0.62f, 1, 1};
constexpr engine::Color kCellBg{0.2f, 0.23f, 0.3f, 1};
constexpr engine::Color kGlowBg{0.75f, 0.62f, 0.15f, 1};
constexpr float kThickness = 26;

constexpr float kDegToRad = 3.14159265f / 180.0f;

}  // namespace

std::size_t FixThePipesTask::Index(int col, int row) {
  // Values off the grid are clamped, so an outside cell shares the index of one at the edge.
  // CellObject therefore has to test the range before it asks for an index.
  col = col < 0 ? 0 : (col >= GRID_SIZE ? GRID_SIZE - 1 : col);
  row = row < 0 ? 0 : (row >= GRID_SIZE ? GRID_SIZE - 1 : row);
  return static_cast<std::size_t>(row * GRID_SIZE + col);
}

GameTask* FixThePipesTask::Build(engine::GameObject& layer) {
  auto* root = widgets::Stretch("FixThePipesTask", &layer);
  auto* task = root->AddComponent<FixThePipesTask>();
  engine::GameObject* panel =
      task->BuildFrame(root, "Connect the pipes, then open the valve", {760, 668});
  task->BuildPuzzle(panel);
  return task;
}

engine::Vector2 FixThePipesTask::GetCanvasPosition(int col, int row) const {
  const auto size = static_cast<float>(m_CellSize);
  // Column 2, row 2 is the centre. Rows grow downward but y grows upward, hence the reversed
  // subtraction: column 0, row 4 lies two cells left of the centre and two below.
  return {size * static_cast<float>(col - 2), size * static_cast<float>(2 - row)};
}

void FixThePipesTask::BuildPuzzle(engine::GameObject* panel) {
  const auto size = static_cast<float>(m_CellSize);
  auto* grid = widgets::Rect("Grid", panel, {0.5f, 0.5f}, {0, -24}, {size * 5 + 12, size * 5 + 12});
  widgets::AddImage(grid, widgets::kInset, "Sprites/Shapes/Rect")->raycastTarget = false;
  m_Grid = grid;
  for (int row = 0; row < GRID_SIZE; ++row) {
    for (int col = 0; col < GRID_SIZE; ++col) {
      // Pieces are built once for the whole grid and stay hidden until AddPipe shows those on the
      // path, so a new puzzle creates no objects.
      Piece& p = cells_[Index(col, row)];
      auto* go = widgets::Rect(std::to_string(col) + std::to_string(row), grid, {0.5f, 0.5f},
                               GetCanvasPosition(col, row), {size - 6, size - 6});
      p.go = go;
      p.bg = widgets::AddImage(go, kCellBg);
      auto* button = go->AddComponent<engine::Button>();
      button->onClick.Add([this, col, row] { OnCellClicked(col, row); });
      p.button = button;
      for (std::size_t a = 0; a < 2; ++a) {
        p.arms[a] =
            widgets::Shape("Arm" + std::to_string(a), go, {}, {kThickness, size / 2}, kMetal);
      }
      // As wide as the arms, so it rounds off the corner where they meet. Paint looks it up by
      // this name.
      widgets::Shape("Joint", go, {}, {kThickness, kThickness}, kMetal, "Sprites/Shapes/Circle");
      go->SetActive(false);
    }
  }
  // There is one Start and one End, moved to their cells by AddStart and AddEnd. Their children
  // Outlet, Inlet and Indicator are found by name later, so renaming one here silently ends its
  // updates.
  auto* start = widgets::Rect("Start", grid, {0.5f, 0.5f}, {}, {size - 6, size - 6});
  widgets::AddImage(start, {0.16f, 0.3f, 0.5f, 1}, "Sprites/Shapes/Circle");
  startGlow_ = widgets::Shape("Glow", start, {}, {size - 30, size - 30}, {1, 0.9f, 0.3f, 1},
                              "Sprites/Shapes/Circle");
  auto* water =
      widgets::Shape("Water", start, {}, {size - 56, size - 56}, kWater, "Sprites/Shapes/Rect");
  water->type = engine::Image::Type::Filled;
  water->fillMethod = engine::Image::FillMethod::Vertical;
  startWater_ = water;
  widgets::Shape("Outlet", start, {}, {kThickness, size / 2}, kMetal);
  widgets::AddText(widgets::Rect("Caption", start, {0.5f, 0}, {0, 12}, {size, 20}), "VALVE", 14);
  startButton_ = start->AddComponent<engine::Button>();
  startButton_.Get()->onClick.Add([this] { OnStartClicked(); });
  m_Start = start;

  auto* end = widgets::Rect("End", grid, {0.5f, 0.5f}, {}, {size - 6, size - 6});
  widgets::AddImage(end, {0.42f, 0.47f, 0.58f, 1}, "Sprites/Shapes/Rect");
  widgets::Shape("Inside", end, {}, {size - 26, size - 26}, {0.1f, 0.12f, 0.17f, 1});
  auto* tank =
      widgets::Shape("Water", end, {}, {size - 30, size - 30}, kWater, "Sprites/Shapes/Rect");
  tank->type = engine::Image::Type::Filled;
  tank->fillMethod = engine::Image::FillMethod::Vertical;
  endWater_ = tank;
  widgets::Shape("Indicator", end, {0, size / 2 - 16}, {18, 18}, {0.3f, 1, 0.4f, 1},
                 "Sprites/Shapes/Circle");
  widgets::Shape("Inlet", end, {}, {kThickness, size / 2}, kMetal);
  widgets::AddText(widgets::Rect("Caption", end, {0.5f, 0}, {0, 12}, {size, 20}), "TANK", 14);
  m_End = end;

  auto* cursor = widgets::Shape("Cursor", grid, {}, {size, size}, {1, 1, 1, 0.25f},
                                "Sprites/Shapes/RoundedRect");
  cursor_ = cursor;
}

engine::GameObject* FixThePipesTask::CellObject(int col, int row) const {
  if (col < 0 || col >= GRID_SIZE || row < 0 || row >= GRID_SIZE) return nullptr;
  // What a cell holds: 0 nothing, 1 a pipe, 2 the valve, 3 the tank.
  switch (kind_[Index(col, row)]) {
    case 1:
      return cells_[Index(col, row)].go.Get();
    case 2:
      return m_Start.Get();
    case 3:
      return m_End.Get();
    default:
      return nullptr;
  }
}

engine::GameObject* FixThePipesTask::GlowingPiece() const {
  return glowing_ >= 0 ? cells_[static_cast<std::size_t>(glowing_)].go.Get() : nullptr;
}

void FixThePipesTask::Reset() {
  // Goes first because it stops a running fill, whose next step would otherwise walk along the new
  // path.
  ClearPipeGrid();
  m_IdleTime = 0;
  m_FillingPip = 0;
  // Both grids have to be blank before the path is made: generateRandomPath writes the cells of
  // its pipes alone, while CheckAns compares the whole grid.
  m_Ans.fill(PO::Empty);
  m_Orientations.fill(PO::Empty);
  kind_.fill(0);
  generateRandomPath();
  cursorAt_ = m_Path.empty() ? Cell{0, 2} : m_Path.front();
  // A move by nothing puts the cursor's image on the start cell.
  MoveCursor(0, 0);
}

void FixThePipesTask::Stop() {
  if (fillInvoke_ != 0) CancelInvoke(fillInvoke_);
  fillInvoke_ = 0;
  filling_ = false;
}

void FixThePipesTask::ClearPipeGrid() {
  Stop();
  for (Piece& p : cells_) {
    if (engine::GameObject* go = p.go.Get()) go->SetActive(false);
    p.turning = false;
    p.filled = false;
  }
  glowing_ = -1;
  if (engine::Image* w = endWater_.Get()) w->SetFillAmount(0);
  if (engine::GameObject* end = m_End.Get()) {
    if (engine::GameObject* indicator = end->Find("Indicator")) indicator->SetActive(false);
  }
  // Half full shows the valve closed; OnStartClicked fills it up.
  if (engine::Image* w = startWater_.Get()) w->SetFillAmount(0.5f);
  if (engine::Image* g = startGlow_.Get()) g->gameObject()->SetActive(false);
}

void FixThePipesTask::generateRandomPath() {
  engine::Random& rng = engine::Random::Shared();
  const int len = rng.Range(6, MAX_PATH_LENGTH);
  m_Path.clear();
  // Rows 1 to 3, so that a first step up or down stays on the grid.
  const int startRow = rng.Range(1, 4);
  const Cell first[] = {kDown, kRight, kUp};
  const Cell d = first[rng.Range(0, 3)];
  AddStart(0, startRow, d);
  m_Path.push_back({0, startRow});
  int col = d.col;
  int row = startRow + d.row;
  Cell pre = d;
  for (int i = 0; i < len; ++i) {
    if (col == 4 && (row == 0 || row == 4)) break;
    Cell options[3];
    int n = 0;
    // At least one option is found: right while col is below 4, and in the last column, where rows
    // 0 and 4 have already ended the loop, a step up or down that does not turn back.
    if (col < 4) options[n++] = kRight;
    // A vertical step is allowed only while more steps are left than columns to cross, so the path
    // always ends in column 4. With len 6, two vertical steps at column 0 leave 4 < 4, which is
    // false, and the remaining four steps all go right.
    if (4 - col < len - i) {
      // No step reverses the one before and none goes left, so the path cannot meet itself or come
      // back to the valve.
      if (row != 4 && !(pre == kUp)) options[n++] = kDown;
      if (row != 0 && !(pre == kDown)) options[n++] = kUp;
    }
    const Cell m = options[rng.Range(0, n)];
    AddPipe(col, row, GetPipeOrientationFromMove(pre, m));
    m_Path.push_back({col, row});
    col += m.col;
    row += m.row;
    pre = m;
  }
  // The tank's cell must be in the path before AddEnd runs, as AddEnd takes the entry before the
  // last for its inlet.
  m_Path.push_back({col, row});
  AddEnd(col, row);
}

FixThePipesTask::PipeOrientation FixThePipesTask::GetPipeOrientationFromMove(Cell pre, Cell cur) {
  // The names give the two open sides. A step down enters a cell through its top, so down followed
  // by right needs a piece open at top and right.
  if (pre == kDown && cur == kRight) return PO::TopRight;
  if (pre == kUp && cur == kRight) return PO::BottomRight;
  if (pre == kRight && cur == kDown) return PO::BottomLeft;
  if (pre == kRight && cur == kUp) return PO::TopLeft;
  if (pre == kRight && cur == kRight) return PO::Horizontal;
  if ((pre == kDown && cur == kDown) || (pre == kUp && cur == kUp)) return PO::Vertical;
  return PO::Empty;
}

FixThePipesTask::PipeOrientation FixThePipesTask::PipeOrientationFromRotation(PipeOrientation po,
                                                                              int angle) {
  if (po == PO::Empty) return PO::Empty;
  // po supplies the shape alone, straight or curved; the angle decides the rest. Angles run
  // counter-clockwise from a curve open at top and right, so 90 opens it at top and left.
  if (po == PO::Vertical || po == PO::Horizontal) {
    return (angle == 0 || angle == 180) ? PO::Vertical : PO::Horizontal;
  }
  switch (angle) {
    case 0:
      return PO::TopRight;
    case 90:
      return PO::TopLeft;
    case 180:
      return PO::BottomLeft;
    default:
      return PO::BottomRight;
  }
}

void FixThePipesTask::AddStart(int col, int row, Cell dir) {
  engine::GameObject* start = m_Start.Get();
  if (start == nullptr) return;
  start->GetComponent<engine::RectTransform>()->anchoredPosition = GetCanvasPosition(col, row);
  kind_[Index(col, row)] = 2;
  if (engine::Button* b = startButton_.Get()) b->interactable = true;
  // The outlet faces up unturned.
  float rotation = 0;
  if (dir == kRight) rotation = -90;
  if (dir == kDown) rotation = 180;
  if (engine::GameObject* outlet = start->Find("Outlet")) {
    // The outlet is half a cell long, so with its centre a quarter cell out it reaches from the
    // middle to the edge. For kRight psi is 0, which gives (half, 0).
    const float psi = (90 + rotation) * kDegToRad;
    const float half = static_cast<float>(m_CellSize) / 4;
    outlet->GetComponent<engine::RectTransform>()->anchoredPosition = {std::cos(psi) * half,
                                                                       std::sin(psi) * half};
    outlet->GetTransform()->SetLocalRotation(rotation);
  }
}

void FixThePipesTask::AddEnd(int col, int row) {
  engine::GameObject* end = m_End.Get();
  if (end == nullptr) return;
  end->GetComponent<engine::RectTransform>()->anchoredPosition = GetCanvasPosition(col, row);
  kind_[Index(col, row)] = 3;
  // The inlet points at the last piece of the path.
  if (engine::GameObject* inlet = end->Find("Inlet"); inlet != nullptr && m_Path.size() >= 2) {
    const Cell last = m_Path[m_Path.size() - 2];
    const float dx = static_cast<float>(last.col - col);
    // Row minus last row, since y grows upward: a last piece above the tank gives +1 and moves the
    // inlet up.
    const float dy = static_cast<float>(row - last.row);
    const float half = static_cast<float>(m_CellSize) / 4;
    inlet->GetComponent<engine::RectTransform>()->anchoredPosition = {dx * half, dy * half};
    inlet->GetTransform()->SetLocalRotation(dx != 0 ? 90.0f : 0.0f);
  }
}

void FixThePipesTask::AddPipe(int col, int row, PipeOrientation orientation) {
  const std::size_t i = Index(col, row);
  Piece& p = cells_[i];
  p.curved = !(orientation == PO::Vertical || orientation == PO::Horizontal);
  p.angle = 0;
  p.turning = false;
  p.filled = false;
  m_Ans[i] = orientation;
  // The answer also serves as the starting orientation, because RotateCell reads the piece's shape
  // from it before writing the turned one.
  m_Orientations[i] = orientation;
  kind_[i] = 1;
  if (engine::GameObject* go = p.go.Get()) go->SetActive(true);
  if (engine::Button* b = p.button.Get()) b->interactable = true;
  // Zero to three quarter turns clockwise from angle 0, so a piece may be dealt already right.
  // Three turns give -270, stored as 90.
  RotateCell(col, row, static_cast<float>(engine::Random::Shared().Range(0, 4)) * -90.0f, false);
  Paint(p);
}

void FixThePipesTask::LayOut(Piece& piece, float angle) const {
  // Arms at rest: a straight piece up and down, a curved one up and right.
  const float bases[2] = {90.0f, piece.curved ? 0.0f : 270.0f};
  const float half = static_cast<float>(m_CellSize) / 4;
  for (std::size_t a = 0; a < 2; ++a) {
    engine::Image* arm = piece.arms[a].Get();
    if (arm == nullptr) continue;
    // A curved piece at 270 has its arms at 360 and 270, right and down, which is what
    // PipeOrientationFromRotation calls BottomRight. The two must agree, or the picture would not
    // show what CheckAns compares.
    const float psi = bases[a] + angle;
    arm->GetComponent<engine::RectTransform>()->anchoredPosition = {
        std::cos(psi * kDegToRad) * half, std::sin(psi * kDegToRad) * half};
    // An unturned arm stands upright, which is already 90 degrees, so 90 is taken off.
    arm->transform()->SetLocalRotation(psi - 90.0f);
  }
}

void FixThePipesTask::Paint(Piece& piece) const {
  for (auto& arm : piece.arms) {
    if (engine::Image* a = arm.Get()) a->color = piece.filled ? kWater : kMetal;
  }
  if (engine::GameObject* go = piece.go.Get()) {
    if (engine::GameObject* joint = go->Find("Joint")) {
      joint->GetComponent<engine::Image>()->color = piece.filled ? kWater : kMetal;
    }
  }
  LayOut(piece, piece.angle);
}

void FixThePipesTask::RotateCell(int col, int row, float rotation, bool animate) {
  const std::size_t i = Index(col, row);
  Piece& p = cells_[i];
  // A click during a turn is dropped, so turns do not pile up.
  if (animate && p.turning) return;
  const float z = p.angle;
  float target = z + rotation;
  // Keeps the angle from going negative: 0 turned by -90 is stored as 270.
  if (target < 0) target += 360;
  if (animate) {
    p.turning = true;
    p.turnFrom = z;
    // The signed turn is kept for drawing. From 0 to -90 the piece moves a quarter, while from 0
    // to the stored 270 it would swing three quarters the other way.
    p.turnBy = rotation;
    p.turnTime = 0;
    Game::Sounds::Get().PlayEffect(Game::SoundClips::kPipeRotate, false, 0.5f);
  } else {
    LayOut(p, target);
  }
  // Angle and orientation take their final values at once, so CheckAns already counts a turn that
  // Tick is still drawing.
  p.angle = target;
  // Halves to even, as the angle's quarter turns are counted.
  const int q = static_cast<int>(std::nearbyint(target / 90.0f)) % 4;
  m_Orientations[i] = PipeOrientationFromRotation(m_Orientations[i], q * 90);
}

// Cells without a pipe are Empty in both grids and so agree. A straight piece fits at two angles,
// as 0 and 180 both count as Vertical.
bool FixThePipesTask::CheckAns() const { return m_Orientations == m_Ans; }

void FixThePipesTask::SetGlow(int index, bool glow) {
  if (index < 0) return;
  if (engine::Image* bg = cells_[static_cast<std::size_t>(index)].bg.Get()) {
    bg->color = glow ? kGlowBg : kCellBg;
  }
}

void FixThePipesTask::OnCellClicked(int col, int row) {
  if (filling_ || kind_[Index(col, row)] != 1) return;
  RotateCell(col, row, -90, true);
  m_IdleTime = 0;
  if (glowing_ >= 0) {
    SetGlow(glowing_, false);
    glowing_ = -1;
  }
  // Worked out again after each click, so turning a right piece away closes off the valve again.
  _isComplete = CheckAns();
  if (engine::Image* g = startGlow_.Get()) g->gameObject()->SetActive(_isComplete);
}

void FixThePipesTask::OnStartClicked() {
  // _isComplete means here that the pipes fit; the solve is reported later, at the end of
  // FillPipes.
  if (!_isComplete || filling_) return;
  FixPipeRotations();
  filling_ = true;
  if (engine::Image* w = startWater_.Get()) w->SetFillAmount(1);
  FillPipes();
}

void FixThePipesTask::FixPipeRotations() {
  for (std::size_t k = 0; k < m_Path.size(); ++k) {
    const Cell c = m_Path[k];
    const int prevRow = k == 0 ? c.row : m_Path[k - 1].row;
    const std::size_t i = Index(c.col, c.row);
    if (kind_[i] == 2) {
      if (engine::Button* b = startButton_.Get()) b->interactable = false;
      continue;
    }
    if (kind_[i] != 1) continue;
    Piece& p = cells_[i];
    if (engine::Button* b = p.button.Get()) b->interactable = false;
    // Ends a turn still being drawn; the LayOut below puts the piece at its final angle at once.
    p.turning = false;
    // A straight piece looks the same both ways round, so it can be set along the flow without
    // changing its orientation: 180 when the water comes from above, 0 when it comes from below.
    if (m_Orientations[i] == PO::Horizontal) p.angle = 270;
    if (m_Orientations[i] == PO::Vertical) p.angle = prevRow < c.row ? 180.0f : 0.0f;
    LayOut(p, p.angle);
  }
}

void FixThePipesTask::FillPipes() {
  fillInvoke_ = 0;
  // Reached one wait after the last cell. A path of 10 cells finishes on the eleventh call, ten
  // waits of kFillSeconds after the valve was opened.
  if (m_FillingPip >= static_cast<int>(m_Path.size())) {
    filling_ = false;
    if (engine::GameObject* end = m_End.Get()) {
      if (engine::GameObject* indicator = end->Find("Indicator")) indicator->SetActive(true);
    }
    Game::Sounds::Get().PlayEffect(Game::SoundClips::kMinigameSuccess);
    OnTaskCompleted();
    return;
  }
  const Cell c = m_Path[static_cast<std::size_t>(m_FillingPip++)];
  const std::size_t i = Index(c.col, c.row);
  // The valve's cell matches neither branch and just takes up one wait.
  if (kind_[i] == 1) {
    cells_[i].filled = true;
    Paint(cells_[i]);
  } else if (kind_[i] == 3) {
    if (engine::Image* w = endWater_.Get()) w->SetFillAmount(1);
  }
  fillInvoke_ = Invoke([this] { FillPipes(); }, kFillSeconds);
}

void FixThePipesTask::MoveCursor(int dc, int dr) {
  cursorAt_.col = std::clamp(cursorAt_.col + dc, 0, GRID_SIZE - 1);
  cursorAt_.row = std::clamp(cursorAt_.row + dr, 0, GRID_SIZE - 1);
  if (engine::Image* c = cursor_.Get()) {
    c->GetComponent<engine::RectTransform>()->anchoredPosition =
        GetCanvasPosition(cursorAt_.col, cursorAt_.row);
  }
}

void FixThePipesTask::Tick(float deltaTime) {
  for (Piece& p : cells_) {
    if (!p.turning) continue;
    p.turnTime += deltaTime;
    // Capped at 1, so a long frame does not turn the piece too far. The last LayOut then swaps,
    // for example, -90 for the equal stored angle 270.
    const float t = std::min(1.0f, p.turnTime / kTurnSeconds);
    LayOut(p, p.turnFrom + p.turnBy * t);
    if (t >= 1) {
      p.turning = false;
      LayOut(p, p.angle);
    }
  }
  if (KeyPressed(engine::Key::Left)) MoveCursor(-1, 0);
  if (KeyPressed(engine::Key::Right)) MoveCursor(1, 0);
  if (KeyPressed(engine::Key::Up)) MoveCursor(0, -1);
  if (KeyPressed(engine::Key::Down)) MoveCursor(0, 1);
  if (KeyPressed(engine::Key::Space)) OnCellClicked(cursorAt_.col, cursorAt_.row);
  if (KeyPressed(engine::Key::Enter)) OnStartClicked();

  // No hints while the water runs; the turns and keys above are handled first.
  if (filling_) return;
  m_IdleTime += deltaTime;
  if (m_IdleTime > m_HintTimeDelay) {
    // Marks the first wrong piece counted from the valve. The idle clock restarts with it, so the
    // next hint waits the full delay again; if no piece is wrong, nothing is marked.
    for (const Cell c : m_Path) {
      const std::size_t i = Index(c.col, c.row);
      if (m_Orientations[i] != m_Ans[i]) {
        // glowing_ remembers a single cell, so the old mark has to go before the index is
        // overwritten.
        if (glowing_ >= 0) SetGlow(glowing_, false);
        glowing_ = static_cast<int>(i);
        SetGlow(glowing_, true);
        m_IdleTime = 0;
        break;
      }
    }
  }
}

}  // namespace tasks
