// The templates the game copies: what the puzzle and the grids rely on in each.
#include "tests/scene/SceneTestSupport.h"

namespace emblem::testing {
namespace {

using engine::ui::Node;

class TemplatesTest : public OwnSceneTest {
protected:
    void SetUp() override {
        auto& built = Build();
        ASSERT_TRUE(built) << built.error();
        scene_ = built.value().get();
    }
    Scene* scene_ = nullptr;
};

TEST_F(TemplatesTest, AnswerSlotIsATappableBoxWithAnEmptyBoldText) {
    Node& slot = *scene_->gameManager.prefabLettreReponse;
    ASSERT_TRUE(slot.button);
    EXPECT_TRUE(slot.button->on_click.empty());
    ASSERT_NE(slot.image_at(0), nullptr);
    EXPECT_GT(slot.image_at(0)->color.a, 0);
    // An empty text is what marks a slot as free.
    ASSERT_NE(slot.first_text(), nullptr);
    EXPECT_EQ(slot.first_text()->text, "");
    EXPECT_EQ(slot.first_text()->weight, engine::ui::Text::Weight::Bold);
    // Blank slots clear the slot's own image: nothing else of it may stay visible.
    EXPECT_EQ(slot.image_at(1), nullptr);
}

TEST_F(TemplatesTest, PoolLetterStartsInTheColoursTheGameRestores) {
    Node& letter = *scene_->gameManager.prefabLettreChoix;
    const auto& rim = scene_->inGameManager.colorFondLettreChoix;
    ASSERT_TRUE(letter.button);
    EXPECT_TRUE(letter.button->interactable);
    EXPECT_GT(rim.a, 0);
    ASSERT_NE(letter.image_at(1), nullptr);
    EXPECT_EQ(letter.image_at(0)->color, rim);
    EXPECT_EQ(letter.image_at(1)->color, engine::ui::kWhite);
    ASSERT_NE(letter.first_text(), nullptr);
    EXPECT_EQ(letter.first_text()->color, engine::ui::kBlack);
    EXPECT_EQ(letter.first_text()->weight, engine::ui::Text::Weight::Bold);
}

TEST_F(TemplatesTest, LogoButtonHasThePictureThirdAndTheTickFifth) {
    Node& button = *scene_->gameManager.prefabLogoButton;
    ASSERT_TRUE(button.button);
    EXPECT_TRUE(button.button->on_click.empty());
    for (int i = 0; i < 5; ++i) ASSERT_NE(button.image_at(i), nullptr) << i;
    EXPECT_EQ(button.node_of_image_at(0), &button);
    EXPECT_EQ(button.image_at(4)->sprite, "ui/tick");
    // The picture and the marker are separate objects, so one can change without the other.
    EXPECT_NE(button.node_of_image_at(2), button.node_of_image_at(4));
    EXPECT_NE(button.node_of_image_at(2), &button);
}

TEST_F(TemplatesTest, TemplatesAreNeverDrawnOrTapped) {
    EXPECT_FALSE(scene_->templates().active);
    EXPECT_EQ(scene_->gameManager.prefabLogoButton->parent(), &scene_->templates());
    EXPECT_EQ(engine::ui::tap(*scene_->gameManager.prefabLettreChoix), engine::ui::TapResult::Ignored);
}

}   // namespace
}   // namespace emblem::testing
