unit KpCompnt;

{ The component base of the library: a named thing with a caption. }

interface

uses
  KpStrUtl;

type
  TKpComponent = record
    Name: string[31];
    Caption: string;
  end;

procedure InitComponent(var C: TKpComponent; const Name, Caption: string);
function ComponentTitle(const C: TKpComponent): string;

implementation

procedure InitComponent(var C: TKpComponent; const Name, Caption: string);
begin
  C.Name := Name;
  C.Caption := Caption;
end;

function ComponentTitle(const C: TKpComponent): string;
begin
  ComponentTitle := UpperText(C.Name) + ': ' + C.Caption;
end;

end.
