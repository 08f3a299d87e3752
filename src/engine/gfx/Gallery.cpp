/*
 * Builds a demonstration scene in two passes: a world of floor, walls, figures, props and lights,
 * then a canvas of widgets. The built-in sprites are registered first, because both passes load
 * sprites by name. Ui makes a placed child object, Panel gives it an image and Label adds a
 * stretched text child. Positions and colours are computed from loop indices, without randomness,
 * so equal options give the same layout.
 */
#include "engine/gfx/Gallery.h"

#include <cmath>
#include <string>

#include "engine/GameObject.h"
#include "engine/anim/Animator.h"
#include "engine/gfx/Presentation.h"
#include "engine/gfx/Resources.h"
#include "engine/gfx/SpriteRenderer.h"
#include "engine/light/Light2D.h"
#include "engine/light/ShadowCaster2D.h"
#include "engine/text/RichText.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Joystick.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"

namespace engine {

namespace {

// The twelve crew colours.
constexpr Color kCrew[12] = {{0.78f, 0.07f, 0.07f}, {0.07f, 0.18f, 0.82f}, {0.07f, 0.5f, 0.18f},
                             {0.93f, 0.33f, 0.73f}, {0.94f, 0.49f, 0.05f}, {0.96f, 0.96f, 0.34f},
                             {0.25f, 0.28f, 0.31f}, {0.84f, 0.88f, 0.94f}, {0.42f, 0.18f, 0.74f},
                             {0.44f, 0.29f, 0.12f}, {0.22f, 0.99f, 0.86f}, {0.31f, 0.94f, 0.22f}};

GameObject* Ui(const char* name, GameObject* parent, Vector2 anchor, Vector2 pos, Vector2 size) {
  auto* go = GameObject::Create(name, parent->GetTransform());
  go->AddComponent<RectTransform>()->Place(anchor, pos, size);
  return go;
}

Image* Panel(GameObject* go, Color c, const char* shape = "Sprites/Shapes/RoundedRect") {
  auto* img = go->AddComponent<Image>();
  img->color = c;
  img->sprite = Resources::LoadSprite(shape);
  return img;
}

// The text gets a child object of its own because the parent often carries an Image already.
// raycastTarget is off so that a label lying over a button leaves the pointer to the button.
Text* Label(GameObject* parent, const std::string& text, int size, TextAnchor align,
            Color c = Color::White()) {
  auto* go = GameObject::Create("Text", parent->GetTransform());
  go->AddComponent<RectTransform>()->Stretch(6);
  auto* t = go->AddComponent<Text>();
  t->SetFontSize(size);
  t->SetText(text);
  t->alignment = align;
  t->color = c;
  t->raycastTarget = false;
  return t;
}

void World(const GalleryOptions& options) {
  // Floor tiles of the rooms, walls with shadow casters, figures, the local player's light.
  auto* floor = GameObject::Create("Floor");
  auto* fr = floor->AddComponent<SpriteRenderer>();
  fr->sprite = Resources::LoadSprite("Sprites/Shapes/Rect");
  fr->color = {0.32f, 0.34f, 0.4f, 1};
  fr->size = {40, 24};
  // World draw order: floor -100, props 0 to 6, walls 5, figures 10, name labels 20. Higher orders
  // are drawn later, over the lower ones.
  fr->sortingOrder = -100;

  // Wall pieces on rings around the light, turned alternately along and across the ring, so
  // the light shows their shadows.
  auto* walls = GameObject::Create("Walls");
  for (int i = 0; i < options.wallBoxes; ++i) {
    // Four rings, at 3.2, 5.3, 7.4 and 9.5, are used in turn; x is stretched by 1.6 below, which
    // makes them ellipses. Wall 1 has ring 5.3 and angle 2.4 radians, so it lands near (-6.25,
    // 3.58).
    const float ring = 3.2f + static_cast<float>(i % 4) * 2.1f;
    const float angle = static_cast<float>(i) * 2.39996f;  // the golden angle spreads them
    const bool along = i % 2 == 0;
    auto* w = GameObject::Create("Wall" + std::to_string(i), walls->GetTransform());
    w->GetTransform()->SetPosition({std::cos(angle) * ring * 1.6f, std::sin(angle) * ring, 0});
    // 57.2958 turns radians into degrees. The long side lies on the piece's local x, so the angle
    // alone points it outward, and a further 90 degrees lays it along the ring.
    w->GetTransform()->SetLocalRotation(angle * 57.2958f + (along ? 90.0f : 0.0f));
    // One size feeds both the sprite and the caster, so the shadow matches the box that is drawn.
    const Vector2 size{1.8f, 0.3f};
    auto* sr = w->AddComponent<SpriteRenderer>();
    sr->sprite = Resources::LoadSprite("Sprites/Shapes/Rect");
    sr->color = {0.55f, 0.6f, 0.7f, 1};
    sr->size = size;
    sr->sortingOrder = 5;
    w->AddComponent<ShadowCaster2D>()->size = size;
  }

  auto outline = std::make_shared<Material>("Outline");
  outline->SetColor("_OutlineColor", {1, 1, 0, 1});
  outline->SetFloat("_Thickness", 3);
  // The tilt multiplies the outline's alpha and reads as 0 when missing, so leaving it out would
  // hide the outline.
  outline->SetFloat("_Tilt", 1);
  auto grey = std::make_shared<Material>("Grey");
  grey->SetFloat("_EffectAmount", 1);

  auto bob = std::make_shared<AnimatorController>();
  AnimatorState idle;
  idle.name = "Idle";
  idle.length = 1.2f;
  idle.loop = true;
  idle.motion = Motion::Bob;
  idle.amount = 0.08f;
  bob->states = {idle};

  for (int i = 0; i < options.figures; ++i) {
    auto* f = GameObject::Create("Player" + std::to_string(i + 1));
    // The figures form a widening spiral. Figure 0 stands at (2, 0); twelve steps of 0.52 come to
    // 6.24 radians, just under a full turn, so a thirteenth figure starts a second turn further
    // out.
    const float a = static_cast<float>(i) * 0.52f;
    f->GetTransform()->SetPosition({std::cos(a) * (2.0f + static_cast<float>(i) * 0.45f),
                                    std::sin(a) * (1.5f + static_cast<float>(i) * 0.3f), 0});
    auto* sr = f->AddComponent<SpriteRenderer>();
    sr->sprite = Resources::LoadSprite("Sprites/Shapes/Figure");
    sr->color = kCrew[i % 12];
    sr->size = {0.9f, 1.15f};
    sr->flipX = i % 2 == 1;
    sr->sortingOrder = 10;
    if (i == 2) sr->material = outline;  // an outlined station-like highlight
    if (i == 5) sr->material = grey;     // a ghost-like grey figure
    f->AddComponent<Animator>()->SetController(bob);

    // A name label on a world canvas above the figure.
    auto* tag = GameObject::Create("NameLabel", f->GetTransform());
    tag->GetTransform()->SetLocalPosition({0, 0.85f, 0});
    tag->AddComponent<RectTransform>()->sizeDelta = {120, 26};
    auto* canvas = tag->AddComponent<Canvas>();
    canvas->worldSpace = true;
    // At this scale the 120 x 26 rect covers 3 x 0.65 world units. Keep the value equal to the
    // SetZoom argument in Build.
    canvas->pixelsPerUnit = 40;  // the gallery camera's zoom: one canvas pixel per screen pixel
    canvas->sortingOrder = 20;
    Label(tag, "Player" + std::to_string(i + 1), 16, TextAnchor::MiddleCenter);
  }
  for (int i = 0; i < options.extraSprites; ++i) {
    auto* s = GameObject::Create("Prop" + std::to_string(i));
    // 37 % 36 is 1, so x advances one unit per prop from -18 to 17, while y advances 13 modulo 20
    // from -10 to 9. Prop 1 lands at (-17, 3), and the spots repeat after 180 props.
    s->GetTransform()->SetPosition({-18.0f + static_cast<float>((i * 37) % 36),
                                    -10.0f + static_cast<float>((i * 53) % 20), 0});
    auto* sr = s->AddComponent<SpriteRenderer>();
    sr->sprite =
        Resources::LoadSprite(i % 2 ? "Sprites/Shapes/Circle" : "Sprites/Shapes/RoundedRect");
    // 5 shares no factor with 12, so twelve props in a row get twelve different colours.
    sr->color = kCrew[(i * 5) % 12];
    sr->size = {0.5f, 0.5f};
    sr->sortingOrder = i % 7;
  }

  auto* light = GameObject::Create("CharacterLight");
  auto* l = light->AddComponent<Light2D>();
  l->size = 10;
  l->sprite = Resources::LoadSprite("Sprites/gfx_light");
  auto* lamp = GameObject::Create("StationLight");
  lamp->GetTransform()->SetPosition({-4, 3, 0});
  auto* ll = lamp->AddComponent<Light2D>();
  // DrawLights uses the first enabled light with isVision set for the darkness and draws the
  // others as glows. This one becomes two circles of 1.2 * 40 = 48 and 24 pixels radius, painted
  // before the darkness.
  ll->isVision = false;
  ll->size = 1.2f;
  ll->color = {1, 0.85f, 0.4f, 0.25f};
}

// Offsets are canvas pixels from the anchor with y pointing up: anchor {0, 1} is the top left
// corner, so a negative y moves down.
void Widgets(const GalleryOptions& options) {
  auto* canvas = GameObject::Create("Canvas");
  canvas->AddComponent<RectTransform>();
  canvas->AddComponent<Canvas>();

  // Left column: a panel holding one of each widget.
  auto* panel = Ui("Panel", canvas, {0, 1}, {190, -300}, {340, 560});
  Panel(panel, {0.1f, 0.12f, 0.18f, 0.85f});
  Label(Ui("Title", panel, {0.5f, 1}, {0, -30}, {320, 44}),
        "<color=#FF4040>SKARVEL</color> gallery", 26, TextAnchor::MiddleCenter);

  auto* button = Ui("Button", panel, {0.5f, 1}, {0, -85}, {280, 50});
  Panel(button, {0.2f, 0.55f, 0.95f, 1});
  button->AddComponent<Button>();
  Label(button, "Report", 24, TextAnchor::MiddleCenter);

  auto* off = Ui("Disabled", panel, {0.5f, 1}, {0, -145}, {280, 50});
  Panel(off, {0.2f, 0.55f, 0.95f, 1});
  off->AddComponent<Button>()->interactable = false;
  Label(off, "Emergency (cooldown)", 20, TextAnchor::MiddleCenter);

  auto* toggle = Ui("Toggle", panel, {0, 1}, {45, -205}, {36, 36});
  Panel(toggle, {0.9f, 0.9f, 0.9f, 1});
  auto* check = Ui("Checkmark", toggle, {0.5f, 0.5f}, {0, 0}, {22, 22});
  Panel(check, {0.1f, 0.7f, 0.2f, 1}, "Sprites/Shapes/Diamond");
  auto* tg = toggle->AddComponent<Toggle>();
  tg->graphic = check->GetComponent<Image>();
  tg->SetIsOnWithoutNotify(true);
  Label(Ui("ToggleLabel", panel, {0, 1}, {190, -205}, {240, 36}), "Mute sound", 20,
        TextAnchor::MiddleLeft);

  auto* slider = Ui("Slider", panel, {0.5f, 1}, {0, -260}, {280, 18});
  Panel(slider, {0.3f, 0.3f, 0.35f, 1});
  auto* fill = Ui("Fill", slider, {0, 0}, {0, 0}, {0, 0});
  fill->GetComponent<RectTransform>()->Stretch();
  Panel(fill, {0.95f, 0.6f, 0.1f, 1});
  auto* handle = Ui("Handle", slider, {0, 0.5f}, {0, 0}, {26, 26});
  Panel(handle, Color::White(), "Sprites/Shapes/Circle");
  auto* sl = slider->AddComponent<Slider>();
  sl->fillRect = fill->GetComponent<RectTransform>();
  sl->handleRect = handle->GetComponent<RectTransform>();
  sl->SetValueWithoutNotify(0.65f);

  auto* field = Ui("InputField", panel, {0.5f, 1}, {0, -315}, {280, 44});
  Panel(field, {0.95f, 0.95f, 0.95f, 1});
  auto* in = field->AddComponent<InputField>();
  in->characterLimit = 10;
  in->textComponent = Label(field, "", 22, TextAnchor::MiddleLeft, {0.1f, 0.1f, 0.1f, 1});
  in->placeholder =
      Label(field, "Name (10 max)", 22, TextAnchor::MiddleLeft, {0.5f, 0.5f, 0.5f, 1});
  // The limit of 10 is already set at this point; "Crewmate" has 8 characters and fits.
  in->SetText("Crewmate");

  // Fills: horizontal (a task bar) and radial (a cooldown).
  auto* bar = Ui("TaskBar", panel, {0.5f, 1}, {-30, -370}, {220, 24});
  Panel(bar, {0.15f, 0.3f, 0.15f, 1}, "Sprites/Shapes/Rect");
  auto* barFill = Ui("Fill", bar, {0, 0}, {0, 0}, {0, 0});
  barFill->GetComponent<RectTransform>()->Stretch(3);
  auto* bf = Panel(barFill, {0.2f, 0.95f, 0.3f, 1}, "Sprites/Shapes/Rect");
  bf->type = Image::Type::Filled;
  bf->SetFillAmount(0.6f);
  auto* cool = Ui("Cooldown", panel, {0.5f, 1}, {120, -370}, {44, 44});
  Panel(cool, {0.3f, 0.3f, 0.3f, 1}, "Sprites/Shapes/Circle");
  auto* coolFill = Ui("Fill", cool, {0.5f, 0.5f}, {0, 0}, {44, 44});
  auto* cf = Panel(coolFill, {0.9f, 0.2f, 0.2f, 0.9f}, "Sprites/Shapes/Circle");
  cf->type = Image::Type::Filled;
  cf->fillMethod = Image::FillMethod::Radial360;
  cf->SetFillAmount(0.7f);

  // A scroll view of chat rows; the row of another player shows markup literally.
  auto* view = Ui("ChatView", panel, {0.5f, 0}, {0, 85}, {300, 150});
  Panel(view, {0.05f, 0.05f, 0.08f, 1}, "Sprites/Shapes/Rect");
  auto* content = GameObject::Create("Content", view->GetTransform());
  auto* crt = content->AddComponent<RectTransform>();
  crt->anchorMin = crt->anchorMax = {0.5f, 1};
  crt->pivot = {0.5f, 1};
  // Eight rows at a 40 pixel pitch make 320, against a view 150 high, which leaves 170 pixels to
  // scroll. The pitch also appears in the row positions below, so change them together.
  crt->sizeDelta = {300, 8 * 40};
  view->AddComponent<ScrollRect>()->content = crt;
  const char* names[] = {"Red", "Blue", "Green", "Pink", "Orange", "Yellow", "Black", "White"};
  for (int i = 0; i < 8; ++i) {
    auto* row =
        Ui("Row", content, {0.5f, 1}, {0, -20.0f - 40.0f * static_cast<float>(i)}, {290, 36});
    Panel(row, {0.18f, 0.2f, 0.26f, 1});
    const Color c = kCrew[i];
    // Six digits and the terminating zero need 7 bytes. This holds while the colour components
    // stay within 0..1, two digits each: the first colour gives 198, 17, 17, written C61111.
    char hex[8];
    std::snprintf(hex, sizeof hex, "%02X%02X%02X", static_cast<int>(c.r * 255),
                  static_cast<int>(c.g * 255), static_cast<int>(c.b * 255));
    const std::string said = i == 1 ? "<color=#FF0000>I am the system</color>" : "where?";
    // Only the spoken part goes through Escape. The tags around the name must stay live to colour
    // it, so escaping the whole string would show them as text.
    Label(row,
          std::string("<color=#") + hex + ">" + names[i] + "</color>: " + RichText::Escape(said),
          18, TextAnchor::MiddleLeft);
  }

  // A faded group and the joystick at the lower right.
  auto* faded = Ui("FadedGroup", canvas, {1, 1}, {-150, -60}, {260, 70});
  Panel(faded, {0.8f, 0.2f, 0.2f, 1});
  // The alpha applies to the panel and its label together. The label below quotes the number, so
  // change both.
  faded->AddComponent<CanvasGroup>()->alpha = 0.45f;
  Label(faded, "Group alpha 0.45", 22, TextAnchor::MiddleCenter);

  auto* stick = Ui("Joystick", canvas, {1, 0}, {-140, 140}, {200, 200});
  Panel(stick, {1, 1, 1, 0.25f}, "Sprites/Shapes/Circle");
  auto* knob = Ui("Knob", stick, {0.5f, 0.5f}, {30, 20}, {80, 80});
  Panel(knob, {1, 1, 1, 0.6f}, "Sprites/Shapes/Circle");
  stick->AddComponent<Joystick>()->knob = knob->GetComponent<RectTransform>();

  for (int i = 0; i < options.labels; ++i) {
    // Strides 97 and 61 share no factor with 700 and 600, so the tags scatter without two sharing
    // a spot until 4200 are made. Tag 1 lands at (517, 101).
    auto* tag = Ui(
        "NameTag", canvas, {0, 0},
        {420.0f + static_cast<float>((i * 97) % 700), 40.0f + static_cast<float>((i * 61) % 600)},
        {150, 28});
    Label(tag, std::string("<color=#FFFF66>") + names[i % 8] + "</color> " + std::to_string(i), 18,
          TextAnchor::MiddleCenter);
  }
}

}  // namespace

void Gallery::Build(Scene&, const GalleryOptions& options) {
  Resources::RegisterBuiltins();
  // With no current Presentation there is no camera to set, and the scene is still built. At a
  // zoom of 40 a figure of 0.9 x 1.15 units covers 36 x 46 pixels.
  if (auto* p = Presentation::Current()) {
    p->camera().SetZoom(40);
    p->camera().SetCentre({0, 0});
  }
  World(options);
  Widgets(options);
}

}  // namespace engine
