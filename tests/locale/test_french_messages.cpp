// The host's own messages as a user sees them through the real kalorix, in
// English and, through the real gettext and the shipped catalogue, in French:
// each a whole sentence in each language, never English inside a French frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kalorix_process.hxx"

namespace
{

using trevak::test::Command;
using trevak::test::expectCommand;
using trevak::test::frenchEnvironment;

// One script and the whole standard error it must give in each language. It has no field for the
// exit status or for standard output, because expectInBothLanguages fixes them at 1 and nothing: a
// script that succeeds, or prints a result before it fails, cannot be a Case.
struct Case
{
    // Goes to kalorix as the argument of -e through execv, with no shell between, so it needs C++
    // escaping and no more: "x = \"\\q\"" arrives as x = "\q". It is passed on by c_str(), so a
    // zero byte would cut the script short there.
    std::string code;
    // Unlike standard output, which is compared by its tokens, this is compared byte for byte:
    // blanks, the blank French puts before a colon and the closing newline all count.
    std::string english;  // standard error, exactly
    std::string french;
};

// Runs each script twice, once per language, and hands the checks to expectCommand. Those checks
// are EXPECTs, which do not stop the test, so one wrong message does not hide the results of the
// cases after it.
void expectInBothLanguages(const std::vector<Case>& cases)
{
    // Every run is a kalorix process of its own. Nothing a script sets up, such as a linked
    // library, a variable or an injected fault, reaches the next case or the same case's French
    // run, so cases can be added or reordered freely, but each must do its own linking.
    for (const Case& c : cases)
    {
        // expectCommand adds a trace of the command line, which is the same for both runs since it
        // leaves out the environment. Which language failed is to be read from the expected text
        // in the report.
        SCOPED_TRACE(c.code);
        // The fields go by position: args, standard input, standard output, standard error,
        // status. env is left to its default, untranslatedEnvironment, which unsets LANGUAGE and
        // sets LC_ALL to C; without it the locale of whoever runs the tests could translate the
        // messages.
        expectCommand(Command{{"-e", c.code}, "", "", c.english, 1});
        // Here env is given, after the status: LANGUAGE=fr with LC_ALL=C.UTF-8. Both are needed,
        // as gettext ignores LANGUAGE in the plain C locale, and the accented letters are expected
        // as UTF-8.
        expectCommand(Command{{"-e", c.code}, "", "", c.french, 1, frenchEnvironment});
    }
}

// Columns count from 1. A malformed number is reported where it starts, not at the offending
// character: x = 12a gives 5, though the a stands at 7. An unterminated string is reported at its
// opening quote, and a bad escape at its backslash, one column further.
TEST(FrenchMessages, TheLexersErrors)
{
    // Two levels of escapes meet here: \\x reaches kalorix as \x, while \x01 and \xc3\xa9 are
    // turned into raw bytes by C++. A C++ hex escape takes in every hex digit that follows, so
    // take care with what is put right after one. Bytes that are not printable ASCII are expected
    // as numbers, and of the two bytes of an é the first alone is named.
    expectInBothLanguages({
        {"c_sum(1e)", "error 2: line 1, column 7: malformed number: the exponent has no digits\n",
         "error 2: ligne 1, colonne 7 : nombre mal formé : l'exposant n'a pas de chiffres\n"},
        {"x = 12a", "error 2: line 1, column 5: malformed number: unexpected 'a' after 12\n",
         "error 2: ligne 1, colonne 5 : nombre mal formé : 'a' inattendu après 12\n"},
        {"x = 1.5.", "error 2: line 1, column 5: malformed number: unexpected '.' after 1.5\n",
         "error 2: ligne 1, colonne 5 : nombre mal formé : '.' inattendu après 1.5\n"},
        {"x = 1e", "error 2: line 1, column 5: malformed number: the exponent has no digits\n",
         "error 2: ligne 1, colonne 5 : nombre mal formé : l'exposant n'a pas de chiffres\n"},  // read to the input's end
        {"x = \"abc", "error 2: line 1, column 5: unterminated string\n",
         "error 2: ligne 1, colonne 5 : chaîne non terminée\n"},
        {"x = \"\\xg1\"", "error 2: line 1, column 6: \\x must be followed by two hexadecimal digits\n",
         "error 2: ligne 1, colonne 6 : \\x doit être suivi de deux chiffres hexadécimaux\n"},
        {"x = \"\\q\"", "error 2: line 1, column 6: unknown escape: backslash then 'q' (known: \\\" \\\\ \\n \\t \\xHH)\n",
         "error 2: ligne 1, colonne 6 : échappement inconnu : barre oblique inverse puis 'q' "
         "(connus : \\\" \\\\ \\n \\t \\xHH)\n"},
        {"x = \"\\\x01\"",
         "error 2: line 1, column 6: unknown escape: backslash then byte 0x01 (known: \\\" \\\\ \\n \\t \\xHH)\n",
         "error 2: ligne 1, colonne 6 : échappement inconnu : barre oblique inverse puis l'octet 0x01 "
         "(connus : \\\" \\\\ \\n \\t \\xHH)\n"},
        {"x = 'a'", "error 2: line 1, column 5: unexpected \"'\": strings are written in double quotes\n",
         "error 2: ligne 1, colonne 5 : \"'\" inattendu : les chaînes s'écrivent entre guillemets doubles\n"},
        {"x = 1 ?", "error 2: line 1, column 7: unexpected '?'\n", "error 2: ligne 1, colonne 7 : '?' inattendu\n"},
        {"x = \xc3\xa9", "error 2: line 1, column 5: unexpected byte 0xc3\n",
         "error 2: ligne 1, colonne 5 : octet 0xc3 inattendu\n"},
    });
}

// The column is mostly that of the token found instead of the expected one: in a = b = 1 it is 7,
// the second '='. At an end of line or of input it is the place just past the text, so x = - gives
// 6 with or without its newline.
TEST(FrenchMessages, TheParsersErrors)
{
    // Some errors point elsewhere than at a surprising token. [1 2; 3] is reported at 8, the
    // bracket that ends the short row; [a; b] = f() at 1, where the matrix opens; and the run of
    // 257 brackets at the first one past the limit of 256. No script defines f, yet the syntax
    // error is what must be reported, so parsing has to fail before any call is tried.
    expectInBothLanguages({
        {"1 2", "error 2: line 1, column 3: expected the end of the statement, found a number\n",
         "error 2: ligne 1, colonne 3 : fin de l'instruction attendue, trouvé un nombre\n"},
        {"1 \"a\"", "error 2: line 1, column 3: expected the end of the statement, found a string\n",
         "error 2: ligne 1, colonne 3 : fin de l'instruction attendue, trouvé une chaîne\n"},
        {"1 x", "error 2: line 1, column 3: expected the end of the statement, found the name x\n",
         "error 2: ligne 1, colonne 3 : fin de l'instruction attendue, trouvé le nom x\n"},
        {"a = b = 1", "error 2: line 1, column 7: expected the end of the statement, found '='\n",
         "error 2: ligne 1, colonne 7 : fin de l'instruction attendue, trouvé '='\n"},
        {"-x", "error 2: line 1, column 2: '-' must be followed by a number, found the name x\n",
         "error 2: ligne 1, colonne 2 : '-' doit être suivi d'un nombre, trouvé le nom x\n"},
        {"--1", "error 2: line 1, column 2: '-' must be followed by a number, found '-'\n",
         "error 2: ligne 1, colonne 2 : '-' doit être suivi d'un nombre, trouvé '-'\n"},
        {"-\"a\"", "error 2: line 1, column 2: '-' must be followed by a number, found a string\n",
         "error 2: ligne 1, colonne 2 : '-' doit être suivi d'un nombre, trouvé une chaîne\n"},
        {"x = -\n", "error 2: line 1, column 6: '-' must be followed by a number, found end of line\n",
         "error 2: ligne 1, colonne 6 : '-' doit être suivi d'un nombre, trouvé la fin de la ligne\n"},
        {"x = -", "error 2: line 1, column 6: '-' must be followed by a number, found end of input\n",
         "error 2: ligne 1, colonne 6 : '-' doit être suivi d'un nombre, trouvé la fin de l'entrée\n"},
        {"x = )", "error 2: line 1, column 5: expected an expression, found ')'\n",
         "error 2: ligne 1, colonne 5 : expression attendue, trouvé ')'\n"},
        {"x =\n", "error 2: line 1, column 4: expected an expression, found end of line\n",
         "error 2: ligne 1, colonne 4 : expression attendue, trouvé la fin de la ligne\n"},
        {"x =", "error 2: line 1, column 4: expected an expression, found end of input\n",
         "error 2: ligne 1, colonne 4 : expression attendue, trouvé la fin de l'entrée\n"},
        {"f(1 2)", "error 2: line 1, column 5: expected ',' or ')' in the arguments of f, found a number\n",
         "error 2: ligne 1, colonne 5 : ',' ou ')' attendu dans les arguments de f, trouvé un nombre\n"},
        {"f(1 \"a\")", "error 2: line 1, column 5: expected ',' or ')' in the arguments of f, found a string\n",
         "error 2: ligne 1, colonne 5 : ',' ou ')' attendu dans les arguments de f, trouvé une chaîne\n"},
        {"f(1 y)", "error 2: line 1, column 5: expected ',' or ')' in the arguments of f, found the name y\n",
         "error 2: ligne 1, colonne 5 : ',' ou ')' attendu dans les arguments de f, trouvé le nom y\n"},
        {"f(1]", "error 2: line 1, column 4: expected ',' or ')' in the arguments of f, found ']'\n",
         "error 2: ligne 1, colonne 4 : ',' ou ')' attendu dans les arguments de f, trouvé ']'\n"},
        {"f(1", "error 2: line 1, column 4: expected ',' or ')' in the arguments of f, found end of input\n",
         "error 2: ligne 1, colonne 4 : ',' ou ')' attendu dans les arguments de f, trouvé la fin de l'entrée\n"},
        {"[1-2]", "error 2: line 1, column 3: expected ',' or a blank between matrix elements, found '-'\n",
         "error 2: ligne 1, colonne 3 : ',' ou un blanc attendu entre les éléments de la matrice, trouvé '-'\n"},
        {"[\"a\"1]", "error 2: line 1, column 5: expected ',' or a blank between matrix elements, found a number\n",
         "error 2: ligne 1, colonne 5 : ',' ou un blanc attendu entre les éléments de la matrice, trouvé un nombre\n"},
        {"[\"a\"\"b\"]",
         "error 2: line 1, column 5: expected ',' or a blank between matrix elements, found a string\n",
         "error 2: ligne 1, colonne 5 : ',' ou un blanc attendu entre les éléments de la matrice, trouvé une chaîne\n"},
        {"[\"a\"x]", "error 2: line 1, column 5: expected ',' or a blank between matrix elements, found the name x\n",
         "error 2: ligne 1, colonne 5 : ',' ou un blanc attendu entre les éléments de la matrice, "
         "trouvé le nom x\n"},
        {"2 = 1", "error 2: line 1, column 3: only a name or [names] can be assigned\n",
         "error 2: ligne 1, colonne 3 : seul un nom ou [des noms] peuvent recevoir une valeur\n"},
        {"[a; b] = f()", "error 2: line 1, column 1: the left of '=' must be one row of names\n",
         "error 2: ligne 1, colonne 1 : la gauche de '=' doit être une seule ligne de noms\n"},
        {"[1 2] = f()", "error 2: line 1, column 2: the left of '=' must hold names only\n",
         "error 2: ligne 1, colonne 2 : la gauche de '=' ne doit contenir que des noms\n"},
        {"[a \"b\"] = f()", "error 2: line 1, column 4: the left of '=' must hold names only\n",
         "error 2: ligne 1, colonne 4 : la gauche de '=' ne doit contenir que des noms\n"},
        {std::string(257, '['), "error 2: line 1, column 257: brackets and parentheses nest deeper than 256\n",
         "error 2: ligne 1, colonne 257 : crochets et parenthèses s'imbriquent sur plus de 256 niveaux\n"},
        {"[1,]", "error 2: line 1, column 4: expected a matrix element after ','\n",
         "error 2: ligne 1, colonne 4 : élément de matrice attendu après ','\n"},
        {"[,1]", "error 2: line 1, column 2: expected a matrix element before ','\n",
         "error 2: ligne 1, colonne 2 : élément de matrice attendu avant ','\n"},
        {"[1 2; 3]", "error 2: line 1, column 8: rows of a matrix must have one length: 2 then 1\n",
         "error 2: ligne 1, colonne 8 : les lignes d'une matrice doivent avoir une même longueur : 2 puis 1\n"},
        {"x = [1", "error 2: line 1, column 7: expected ']' to close the matrix opened at line 1, column 5\n",
         "error 2: ligne 1, colonne 7 : ']' attendu pour fermer la matrice ouverte ligne 1, colonne 5\n"},
    });
}

// The stack interface's refusals, each reported by the gateway that met it.
TEST(FrenchMessages, TheStackInterfacesRefusals)
{
    // The macro must expand to a string literal, since it is joined to its neighbours at compile
    // time. The text stops at the function's name so that each case adds its own arguments: probe
    // + "(7, 1)" links the library, then calls stack_probe(7, 1).
    const std::string probe = "link(\"" MESSAGE_PROBES_LIBRARY "\", \"message_probes\", \"stack_probe\"); stack_probe";
    // The first argument picks the misuse, the second is x at position 2, so new variables go to
    // position 3. Case 1 passes true because a double would be accepted. Case 10 gets no error
    // from misuse: the gateway creates nothing, names 3 as its output, and the host finds the gap,
    // hence 998. Case 11 hands over a false context, and its message carries no function name. An
    // extra lookup or read in stackProbe before misuse would shift the count given to
    // inject_fault(4).
    expectInBothLanguages({
        {probe + "(1, true)", "error 24: stack_probe: The variable at position 2 is not a matrix of doubles.\n",
         "error 24: stack_probe : La variable à la position 2 n'est pas une matrice de réels.\n"},
        {probe + "(2, 1)", "error 24: stack_probe: The variable at position 2 is not a boolean matrix.\n",
         "error 24: stack_probe : La variable à la position 2 n'est pas une matrice booléenne.\n"},
        {probe + "(3, 1)", "error 24: stack_probe: The variable at position 2 is not a string matrix.\n",
         "error 24: stack_probe : La variable à la position 2 n'est pas une matrice de chaînes.\n"},
        {probe + "(4, 1)", "error 25: stack_probe: Null pointer given to read the variable at position 2.\n",
         "error 25: stack_probe : Pointeur nul donné pour lire la variable à la position 2.\n"},
        {probe + "(5, 1)", "error 21: stack_probe: No variable at position 9.\n",
         "error 21: stack_probe : Aucune variable à la position 9.\n"},
        {probe + "(6, 1)", "error 22: stack_probe: Invalid variable address.\n",
         "error 22: stack_probe : Adresse de variable invalide.\n"},
        {probe + "(7, 1)", "error 21: stack_probe: Invalid position 0 for a new variable.\n",
         "error 21: stack_probe : Position 0 invalide pour une nouvelle variable.\n"},
        {probe + "(8, 1)", "error 25: stack_probe: Invalid size -1 x 1 for the variable at position 3.\n",
         "error 25: stack_probe : Taille -1 x 1 invalide pour la variable à la position 3.\n"},
        {probe + "(9, 1)", "error 25: stack_probe: Null data for the variable at position 3.\n",
         "error 25: stack_probe : Données nulles pour la variable à la position 3.\n"},
        {probe + "(10, 1)", "error 998: stack_probe: The gateway gave no value for output 1.\n",
         "error 998: stack_probe : La passerelle n'a donné aucune valeur pour la sortie 1.\n"},
        {probe + "(11, 1)", "error 25: Invalid API context: not the context of the call under way.\n",
         "error 25: Contexte d'API invalide : ce n'est pas celui de l'appel en cours.\n"},
        // The fourth fallible operation: the read of x, after two lookups and a scalar read.
        {"inject_fault(4); " + probe + "(1, 1)", "error 23: stack_probe: Unable to read the variable at position 2.\n",
         "error 23: stack_probe : Impossible de lire la variable à la position 2.\n"},
        {"inject_fault(5); c_sum(1, 2)", "error 26: c_sum: No more memory for the variable at position 3.\n",
         "error 26: c_sum : Plus de mémoire pour la variable à la position 3.\n"},
    });
}

// An exception that leaves a gateway, here one the host's value threw.
TEST(FrenchMessages, AnExceptionOutOfAGateway)
{
    // With -1, objectProbe fails while building the Double, before anything is added to its
    // outputs, and catches nothing. The French line needs two translations, the host's sentence
    // and the exception's own text; were the second missing, the line would end in English.
    expectInBothLanguages({
        {"link(\"" MESSAGE_PROBES_LIBRARY "\", \"message_probes\", \"object_probe\"); object_probe(-1)",
         "error 998: object_probe: The gateway threw an exception: negative dimension\n",
         "error 998: object_probe : La passerelle a levé une exception : dimension négative\n"},
    });
}

// The command's own complaints: its name, then the sentence, in the
// language's own typography.
TEST(FrenchMessages, TheCommandsComplaints)
{
    // Called directly because expectInBothLanguages always passes -e and expects status 1, while a
    // bad command line must give 2. No script runs here, so the message has no error number.
    expectCommand(Command{{"--bogus"}, "", "", "kalorix: unknown option --bogus (see kalorix --help)\n", 2});
    // The command's name and the option stay as they are; the rest is translated, with the French
    // blank before the colon, which the exact comparison checks.
    expectCommand(Command{{"--bogus"}, "", "", "kalorix : option inconnue --bogus (voir kalorix --help)\n", 2,
                          frenchEnvironment});
}

}  // namespace
