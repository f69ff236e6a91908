#include "house_ads/texts.h"

namespace engine::ads::house {

namespace {

const ConsentTexts kTexts[] = {
    {"Publicités et vie privée",
     "Ce jeu affiche des publicités pour nos propres jeux. Elles ne sont pas personnalisées : aucune donnée "
     "personnelle n'est utilisée pour les choisir. Acceptez-vous de les voir ?"},
    {"Ads and your privacy",
     "This game shows ads for our own games. They are not personalised: no personal data is used to choose "
     "them. Do you agree to see them?"},
    {"Anuncios y privacidad",
     "Este juego muestra anuncios de nuestros propios juegos. No están personalizados: no se usa ningún dato "
     "personal para elegirlos. ¿Aceptas verlos?"},
    {"Werbung und Datenschutz",
     "Dieses Spiel zeigt Werbung für unsere eigenen Spiele. Sie ist nicht personalisiert: Es werden keine "
     "persönlichen Daten zu ihrer Auswahl verwendet. Bist du einverstanden?"},
    {"Pubblicità e privacy",
     "Questo gioco mostra pubblicità dei nostri giochi. Non sono personalizzate: nessun dato personale viene "
     "usato per sceglierle. Accetti di vederle?"},
    {"Anúncios e privacidade",
     "Este jogo mostra anúncios dos nossos próprios jogos. Não são personalizados: nenhum dado pessoal é "
     "usado para os escolher. Aceita vê-los?"},
};

}   // namespace

const ConsentTexts& consent_texts(int language) {
    const int count = static_cast<int>(sizeof kTexts / sizeof kTexts[0]);
    return kTexts[language >= 0 && language < count ? language : 0];
}

}   // namespace engine::ads::house
