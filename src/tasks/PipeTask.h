#pragma once

#include <array>
#include <vector>

#include "engine/Handle.h"
#include "engine/Math.h"
#include "tasks/GameTask.h"

namespace engine {
class Button;
class GameObject;
class Image;
}  // namespace engine

namespace tasks {

// The pipe puzzle: a 5 x 5 grid holds a random pipe path from a source on the left edge to a
// tank on the right edge, every piece turned at random. Tapping a piece turns it a quarter turn
// clockwise; once every piece lies right the source glows, and tapping it lets the water run
// piece by piece into the tank, which completes the task. After three idle seconds the first
// wrong piece on the path glows as a hint. Keys: the arrows move a cursor, Space turns the
// piece under it, Enter taps the source.
class FixThePipesTask final : public GameTask {
 public:
  static constexpr int GRID_SIZE = 5;
  static constexpr int MAX_PATH_LENGTH = 9;
  static constexpr float kTurnSeconds = 0.2f;
  static constexpr float kFillSeconds = 0.15f;

  enum class PipeOrientation : int {
    Empty = 0,
    Vertical = 1,
    Horizontal = 2,
    TopLeft = 3,
    TopRight = 4,
    BottomLeft = 5,
    BottomRight = 6,
  };
  struct Cell {
    int col = 0;
    int row = 0;
    bool operator==(const Cell&) const = default;
  };

  static GameTask* Build(engine::GameObject& layer);

  int m_CellSize = 110;
  float m_HintTimeDelay = 3.0f;

  void Reset() override;
  void Stop() override;
  void OnCellClicked(int col, int row);
  void OnStartClicked();

  static PipeOrientation GetPipeOrientationFromMove(Cell pre, Cell cur);
  static PipeOrientation PipeOrientationFromRotation(PipeOrientation po, int angle);

  // For tests and screenshots: the puzzle as it stands.
  const std::vector<Cell>& Path() const { return m_Path; }
  PipeOrientation Answer(int col, int row) const { return m_Ans[Index(col, row)]; }
  PipeOrientation Orientation(int col, int row) const { return m_Orientations[Index(col, row)]; }
  bool CheckAns() const;
  bool Turning(int col, int row) const { return cells_[Index(col, row)].turning; }
  bool Filling() const { return filling_; }
  // The object a player taps for a cell (a piece, the source or the tank), or null.
  engine::GameObject* CellObject(int col, int row) const;
  engine::GameObject* GlowingPiece() const;

 protected:
  void Tick(float deltaTime) override;

 private:
  struct Piece {
    engine::Handle<engine::GameObject> go;
    engine::Handle<engine::Button> button;
    engine::Handle<engine::Image> bg;
    std::array<engine::Handle<engine::Image>, 2> arms;
    bool curved = false;
    float angle = 0;  // degrees, counter-clockwise, 0..360
    float turnFrom = 0, turnBy = 0, turnTime = 0;
    bool turning = false;
    bool filled = false;
  };
  static std::size_t Index(int col, int row);
  void BuildPuzzle(engine::GameObject* panel);
  engine::Vector2 GetCanvasPosition(int col, int row) const;
  void ClearPipeGrid();
  void generateRandomPath();
  void AddStart(int col, int row, Cell dir);
  void AddEnd(int col, int row);
  void AddPipe(int col, int row, PipeOrientation orientation);
  void RotateCell(int col, int row, float rotation, bool animate);
  void LayOut(Piece& piece, float angle) const;
  void Paint(Piece& piece) const;
  void FixPipeRotations();
  void FillPipes();
  void SetGlow(int index, bool glow);
  void MoveCursor(int dc, int dr);

  engine::Handle<engine::GameObject> m_Grid;
  engine::Handle<engine::GameObject> m_Start, m_End;
  engine::Handle<engine::Image> startWater_, endWater_, startGlow_;
  engine::Handle<engine::Button> startButton_;
  engine::Handle<engine::Image> cursor_;
  std::array<Piece, GRID_SIZE * GRID_SIZE> cells_;
  std::array<PipeOrientation, GRID_SIZE * GRID_SIZE> m_Ans{};
  std::array<PipeOrientation, GRID_SIZE * GRID_SIZE> m_Orientations{};
  std::array<int, GRID_SIZE * GRID_SIZE> kind_{};  // 0 none, 1 piece, 2 source, 3 tank
  std::vector<Cell> m_Path;
  int m_FillingPip = 0;
  int glowing_ = -1;
  float m_IdleTime = 0;
  bool filling_ = false;
  engine::InvokeId fillInvoke_ = 0;
  Cell cursorAt_{0, 2};
};

}  // namespace tasks
