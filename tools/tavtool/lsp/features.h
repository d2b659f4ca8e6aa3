// What the server answers about an open document, each a pure function of
// the document's text, its index and the request's place: diagnostics from
// the checker, completion, hover, names beside handles (inlay hints), go to
// definition, references, document symbols and the renumbering code actions.
// Results are the protocol's JSON. Half-typed text gets what can be found.
// Depends on the document index, its renumbering, the checker and the rules
// tables.
#pragma once
#include <string>
#include <vector>

#include "checker/check.h"
#include "lsp/json.h"
#include "lsp/server.h"
#include "lsp/text_positions.h"

// The document's index, made from its text when first asked for.
const DocumentIndex& lsp_index(LspDocument* doc);

// The checker's findings as protocol diagnostics: each range runs from the
// place the checker names to the end of what begins there (a tag's name, an
// attribute with its value, a number, a word).
Json lsp_diagnostics_json(const LspDocument& doc, const std::vector<CheckDiagnostic>& diagnostics);

Json lsp_completion(LspDocument* doc, LspPosition at, bool snippets);
Json lsp_hover(LspDocument* doc, LspPosition at);
Json lsp_inlay_hints(LspDocument* doc, LspRange range);
Json lsp_definition(LspDocument* doc, LspPosition at);
Json lsp_references(LspDocument* doc, LspPosition at, bool include_declaration);
Json lsp_document_symbols(LspDocument* doc);
Json lsp_code_actions(LspDocument* doc, LspRange range);
