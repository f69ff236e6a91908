/*
 * Keeps the consent form's wording in a fixed table, one row per language with its code, title,
 * body and two answers, and hands out a row by its index.
 */
#include "house_ads/texts.h"

namespace engine::ads::house {

namespace {

// NOTE: the welcome panel's privacy line (data/languages.xml, "regleConf") says the same thing
// about the player's data; change both together.
const ConsentTexts kTexts[] = {
    {"fr", "Publicités et vie privée",
     "Ce jeu affiche des publicités pour nos propres jeux et pour ce que le jeu offre encore. Elles ne sont pas "
     "personnalisées : aucune donnée personnelle n'est utilisée pour les choisir. Acceptez-vous de les voir ?",
     "Accepter", "Refuser"},
    {"en", "Ads and your privacy",
     "This game shows ads for our own games and for what the game still has to offer. They are not "
     "personalised: no personal data is used to choose them. Do you agree to see them?",
     "Accept", "Decline"},
    {"es", "Anuncios y privacidad",
     "Este juego muestra anuncios de nuestros propios juegos y de lo que el juego aún ofrece. No están "
     "personalizados: no se usa ningún dato personal para elegirlos. ¿Aceptas verlos?",
     "Aceptar", "Rechazar"},
    {"de", "Werbung und Datenschutz",
     "Dieses Spiel zeigt Werbung für unsere eigenen Spiele und für das, was das Spiel noch bietet. Sie ist nicht "
     "personalisiert: Es werden keine persönlichen Daten zu ihrer Auswahl verwendet. Bist du einverstanden?",
     "Zustimmen", "Ablehnen"},
    {"it", "Pubblicità e privacy",
     "Questo gioco mostra pubblicità dei nostri giochi e di ciò che il gioco offre ancora. Non sono "
     "personalizzate: nessun dato personale viene usato per sceglierle. Accetti di vederle?",
     "Accetto", "Rifiuto"},
    {"pt", "Anúncios e privacidade",
     "Este jogo mostra anúncios dos nossos próprios jogos e do que o jogo ainda oferece. Não são "
     "personalizados: nenhum dado pessoal é usado para escolhê-los. Você aceita vê-los?",
     "Aceitar", "Recusar"},
};

}   // namespace

// The language number is the row's position in kTexts, so reordering rows changes which language a
// number selects: 0 is French, 2 Spanish and 5 Portuguese. The result refers to the table itself,
// which lasts as long as the program, so callers may keep the reference.
const ConsentTexts& consent_texts(int language) {
    // Counted from the table, so a row added at the end is accepted without a change here.
    const int count = static_cast<int>(sizeof kTexts / sizeof kTexts[0]);
    // Numbers outside the table, such as -1 or 6, fall back to the first row, French, so there is
    // always a text to show.
    return kTexts[language >= 0 && language < count ? language : 0];
}

}   // namespace engine::ads::house
